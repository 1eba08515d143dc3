// The registrar of the procedural textures: made on a library context, it
// registers the nine textures there as user procedures; removing it clears
// every user procedure of that context.
#pragma once

#include "platform/classlib/CObject.h"

struct LibContext;

class cProcTextures : public CObject {
  public:
    explicit cProcTextures(LibContext* context);
    cProcTextures(const cProcTextures&) = delete;
    cProcTextures& operator=(const cProcTextures&) = delete;
    ~cProcTextures() override;

    LibContext* GetContext() const { return m_pContext; }

  private:
    LibContext* m_pContext; // not owned
};
