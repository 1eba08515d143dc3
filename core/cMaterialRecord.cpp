#include "core/cMaterialRecord.h"

#include "core/cQLOException.h"
#include "platform/classlib/TryScope.h"

namespace {
constexpr int kGrowthStep = 10;
} // namespace

// Construction and destruction
cMaterialRecord::cMaterialRecord() {
    m_ids.SetSize(0, kGrowthStep);
    m_blocks.SetSize(0, kGrowthStep);
    m_blockSizes.SetSize(0, kGrowthStep);
}
cMaterialRecord::~cMaterialRecord() {
    for (int i = 0; i < m_blocks.GetSize(); ++i) {
        const std::unique_ptr<int32_t[]> owned(static_cast<int32_t*>(m_blocks.GetAt(i)));
        m_blocks.SetAt(i, nullptr);
    }
    m_blocks.RemoveAll();
}

// Saving and taking back
void cMaterialRecord::AddId(int id) {
    m_ids.Add(static_cast<uint32_t>(id));
}
int cMaterialRecord::NextId() {
    if (m_nIdCursor < 0 || m_nIdCursor >= m_ids.GetSize()) ThrowException();
    return static_cast<int32_t>(m_ids.GetAt(m_nIdCursor++));
}
void cMaterialRecord::AddBlock(std::unique_ptr<int32_t[]> block, int length) {
    // Owned by the unique pointer until the array holds it; the length goes
    // first so that a failure leaves the two arrays the same size.
    m_blockSizes.Add(static_cast<uint32_t>(length));
    TryWithCleanup([&] { m_blocks.Add(block.get()); },
                   [&] { m_blockSizes.SetSize(m_blockSizes.GetSize() - 1); });
    block.release();
}
const int32_t* cMaterialRecord::NextBlock(int expectedLength) {
    if (m_nBlockCursor < 0 || m_nBlockCursor >= m_blocks.GetSize()) ThrowException();
    const auto length = static_cast<int32_t>(m_blockSizes.GetAt(m_nBlockCursor));
    if (length >= 0 && expectedLength >= 0 && length != expectedLength) ThrowException();
    return static_cast<const int32_t*>(m_blocks.GetAt(m_nBlockCursor++));
}
void cMaterialRecord::Rewind() {
    m_nIdCursor = 0;
    m_nBlockCursor = 0;
}
