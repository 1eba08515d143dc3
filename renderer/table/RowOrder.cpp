// The order in which rows are visited when one table is copied into another,
// so that bottom-up and sequential files are walked in file order.
#include "renderer/table/TableRows.h"

namespace {

bool storesBottomUp(const Table* t) {
    return t->access == TABLE_IN_FILE && (t->flags & TBL_BOTTOM_UP) != 0 &&
           (t->flags & TBL_TOP_DOWN) == 0;
}

bool sequential(const Table* t, bool isSource) {
    return (t->flags & (isSource ? TBL_SEQ_READ : TBL_SEQ_WRITE)) != 0;
}

} // namespace

ZvStatus rowOrder(const Table* a, bool aIsSource, const Table* b, bool bIsSource,
                  int32_t* lastToFirst) {
    const bool fa = storesBottomUp(a);
    const bool fb = storesBottomUp(b);
    const bool sa = sequential(a, aIsSource);
    const bool sb = sequential(b, bIsSource);
    *lastToFirst = (fa || fb) ? 1 : 0;
    // Both or neither bottom-up: one order suits both files.
    if (fa == fb) return 0;
    if ((aIsSource && (a->flags & TBL_SEQ_READ) != 0 && (b->flags & TBL_SEQ_WRITE) != 0) ||
        (bIsSource && (b->flags & TBL_SEQ_READ) != 0 && (a->flags & TBL_SEQ_WRITE) != 0))
        return tableStatus(SEQUENTIAL_WRITE_ONLY);
    const Table* source = aIsSource ? a : b;
    const Table* partner = aIsSource ? b : a;
    const bool sourceBottomUp = aIsSource ? fa : fb;
    if (sourceBottomUp && (source->flags & TBL_SEQ_READ) == 0) {
        *lastToFirst = 0;
        return 0;
    }
    if ((source->flags & TBL_RUNS) != 0 && (partner->flags & TBL_SEQ_WRITE) == 0) {
        *lastToFirst = (source->flags & TBL_BOTTOM_UP) != 0 ? 1 : 0;
        return 0;
    }
    if (sa)
        *lastToFirst = fa ? 1 : 0;
    else if (sb)
        *lastToFirst = fb ? 1 : 0;
    else
        *lastToFirst = 1;
    return 0;
}
