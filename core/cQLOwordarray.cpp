/*
 * Gives a 16-bit word array its kind code, whole-content copying and typed reading from an
 * archive.
 */
#include "core/cQLOwordarray.h"

#include <algorithm>

IMPLEMENT_SERIAL(cQLOwordarray, cQLOarray, 100)

namespace {
constexpr int32_t kWordKind = 4;
} // namespace

cQLOwordarray::cQLOwordarray(int) : cQLOvaluearray(kWordKind) {}

// Copy
void cQLOwordarray::CopyFrom(const cQLOwordarray& source) {
    const int count = source.GetSize();
    // Sizing first gives std::copy room for count elements and drops surplus old ones.
    m_array.SetSize(count);
    std::copy(source.m_array.GetData(), source.m_array.GetData() + count, m_array.GetData());
}

CArchive& operator>>(CArchive& ar, cQLOwordarray*& array) {
    array = static_cast<cQLOwordarray*>(ar.ReadObject(RUNTIME_CLASS(cQLOwordarray)));
    return ar;
}
