// The registrar of the procedural textures.
#include "hqrender/cProcTextures.h"

#include "hqrender/ProcTextureTable.h"
#include "renderer/core/UserProc.h"

cProcTextures::cProcTextures(LibContext* context) : m_pContext(context) {
    // A texture that cannot be registered is simply not offered: the answers
    // of the registration are not acted on.
    for (const ProcTextureEntry& e : kProcTextures)
        static_cast<void>(addUserProc(context, e.name, e.create, e.evaluate, e.free, e.needs));
}

cProcTextures::~cProcTextures() {
    clearUserProcs(m_pContext);
}
