#include "core/cQLOstringarray.h"

#include <cstring>
#include <new>
#include <stdexcept>

#include "platform/classlib/CException.h"

IMPLEMENT_SERIAL(cQLOstringarray, cQLOarray, 100)

namespace {
constexpr int32_t kStringKind = 5;

// Runs a storage step, turning a failed allocation into the class library's
// out-of-memory exception; a text made for the step frees itself.
template <class Step> void Store(Step&& step) {
    try {
        step();
    } catch (const std::bad_alloc&) {
        CMemoryException::Throw();
    } catch (const std::length_error&) {
        CMemoryException::Throw();
    }
}
} // namespace

cQLOstringarray::cQLOstringarray(int) : cQLOarray(0) {
    m_nKind = kStringKind;
    m_nElementSize = 0;
}

cQLOstringarray::Text cQLOstringarray::CopyText(const char* text) {
    if (!text) return nullptr;
    const size_t size = std::strlen(text) + 1;
    Text copy(new (std::nothrow) char[size]);
    if (!copy) CMemoryException::Throw();
    std::memcpy(copy.get(), text, size);
    return copy;
}

// Element operations
void cQLOstringarray::Add(const void* value) {
    Text text = CopyText(static_cast<const char*>(value));
    Store([&] { m_texts.push_back(std::move(text)); });
}
void cQLOstringarray::SetAt(int index, const void* value) {
    m_texts[static_cast<size_t>(index)] = CopyText(static_cast<const char*>(value));
}
void cQLOstringarray::GetAt(int index, void* out) const {
    const char* text = GetText(index);
    if (text) std::memcpy(out, text, std::strlen(text) + 1);
}
void cQLOstringarray::InsertAt(int index, const void* value) {
    if (index < 0) CNotSupportedException::Throw();
    Text text = CopyText(static_cast<const char*>(value));
    Store([&] {
        const size_t at = static_cast<size_t>(index);
        if (at >= m_texts.size()) {
            m_texts.resize(at + 1);
            m_texts[at] = std::move(text);
        } else {
            m_texts.insert(m_texts.begin() + index, std::move(text));
        }
    });
}
void cQLOstringarray::SetSize(int count) {
    if (count < 0) CNotSupportedException::Throw();
    Store([&] { m_texts.resize(static_cast<size_t>(count)); });
}
void cQLOstringarray::RemoveAt(int index) {
    m_texts.erase(m_texts.begin() + index);
}
void cQLOstringarray::RemoveAll() {
    m_texts.clear();
}
int cQLOstringarray::GetSize() const {
    return static_cast<int>(m_texts.size());
}
int cQLOstringarray::GetDataSize(int index) const {
    const char* text = GetText(index);
    return text ? static_cast<int>(std::strlen(text) + 1) : 0;
}

// Archive image: the element size, the count, then each element as a text;
// an element without text is written as an empty text and loads as one.
void cQLOstringarray::Serialize(CArchive& ar) {
    cQLOarray::Serialize(ar);
    if (ar.IsStoring()) {
        ar << static_cast<int32_t>(m_texts.size());
        for (const Text& text : m_texts)
            ar << CString(text ? text.get() : "");
        return;
    }
    RequireElementSize(0);
    int32_t count = 0;
    ar >> count;
    if (count < 0) CArchiveException::Throw(CArchiveException::badIndex);
    std::vector<Text> loaded;
    // Grows as texts arrive, so a corrupt count ends at the end of the data.
    for (int32_t i = 0; i < count; ++i) {
        CString text;
        ar >> text;
        Text copy = CopyText(text.GetString());
        Store([&] { loaded.push_back(std::move(copy)); });
    }
    m_texts = std::move(loaded);
}
