// Helpers that the image object's whole-image work shares: byte buffers
// that raise the class library's out-of-memory exception instead of
// answering null, and a scope that ends a row conversion on every way out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "image/cPixmap.h"
#include "platform/classlib/CException.h"

inline std::unique_ptr<uint8_t[]> AllocatePixmapBytes(std::size_t count) {
    uint8_t* block = new (std::nothrow) uint8_t[count > 0 ? count : 1];
    if (!block) CMemoryException::Throw();
    return std::unique_ptr<uint8_t[]>(block);
}

// Ends the pixmap's row conversion when the scope ends, however it ends.
class EndConvertOnExit {
  public:
    explicit EndConvertOnExit(cPixmap& pixmap) : m_pixmap(pixmap) {}
    ~EndConvertOnExit() { m_pixmap.EndConvert(); }
    EndConvertOnExit(const EndConvertOnExit&) = delete;
    EndConvertOnExit& operator=(const EndConvertOnExit&) = delete;

  private:
    cPixmap& m_pixmap;
};
