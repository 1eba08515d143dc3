// Counted text copies.
#include "renderer/table/TableText.h"

#include <cstring>

#include "renderer/system/ZbMemory.h"

// The terminator is part of the copy, so an empty text still gets a byte of its own; release the
// copy with freeBytes.
char* copyTableText(const char* text) {
    if (text == nullptr) return nullptr;
    const size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(allocBytes(n));
    if (copy != nullptr) std::memcpy(copy, text, n);
    return copy;
}

void copyTextCut(char* buffer, size_t size, const char* text) {
    if (buffer == nullptr || size == 0) return;
    size_t n = text != nullptr ? std::strlen(text) : 0;
    // One byte is held back for the terminator: size 4 and "table" give "tab".
    if (n > size - 1) n = size - 1;
    if (n > 0) std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}
