// A recorded material change of a subtree: the request, and the record in
// which the change saved the ids it replaced. Undo restores those ids from
// the record (a record that no longer matches the subtree runs out of ids
// and the restore is refused); redo applies the request again without a
// record, so a later undo reads the ids saved the first time.
#pragma once

#include "api/cAction.h"
#include "core/MaterialChange.h"
#include "core/cMaterialRecord.h"

class cGroup;

class cMaterialAction : public cAction {
  public:
    // Applies the request with the record.
    cMaterialAction(cGroup* group, const MaterialChange& request);
    void Undo() override;
    void Redo() override;

  private:
    cGroup* m_pGroup;
    MaterialChange m_request;
    cMaterialRecord m_record;
};
