// A recorded matrix change of a group: the matrix, its inverse and the
// forward transform record before and after the change. Undo and redo set
// the three back through the property protocol; the inverse transform
// record keeps what the change gave it.
#pragma once

#include "api/cAction.h"
#include "core/Matrix4.h"
#include "core/TransformRecord.h"

class cGroup;

class cGroupMatrixAction : public cAction {
  public:
    // Snapshot, apply SetMatrix or Set4x4Matrix with the mode, snapshot.
    cGroupMatrixAction(cGroup* group, int mode, const TransformRecord& record);
    cGroupMatrixAction(cGroup* group, int mode, const Matrix4& matrix);
    void Undo() override;
    void Redo() override;

  private:
    struct Snapshot {
        TransformRecord transform;
        Matrix4 matrix;
        Matrix4 inverse;
    };
    void Take(Snapshot& into) const;
    void Restore(const Snapshot& from) const;

    cGroup* m_pGroup;
    Snapshot m_before;
    Snapshot m_after;
};
