// Texel memory and state of mip pyramids.
#include <cstring>

#include "renderer/system/ZbMemory.h"
#include "renderer/table/Table.h"

// The pyramid's texel memory comes in one block of all its levels.
ZvStatus allocMipData(Table* table) {
    const MipInfo* mip = tableMipInfo(table);
    if (mip == nullptr || mip->totalBytes < 0) return tableStatus(NO_MEMORY);
    table->data = static_cast<unsigned char*>(allocBytes(static_cast<size_t>(mip->totalBytes)));
    if (table->data == nullptr) return tableStatus(NO_MEMORY);
    std::memset(table->data, 0, static_cast<size_t>(mip->totalBytes));
    return 0;
}

// The block is freed with the table's texels; nothing else to give back.
ZvStatus freeMipData(Table* /*table*/) {
    return 0;
}

void initMipState(MipInfo* mip) {
    mip->currentLevel = 0;
    mip->bias = static_cast<float>(mip->biasFixed) / 65536.0f;
}
