// String operations and the archive form.
#include "platform/classlib/CString.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/classlib/CArchive.h"
#include "platform/classlib/CException.h"

CString::CString(const char* text, int length) {
    if (text && length > 0) m_text.assign(text, static_cast<size_t>(length));
}

// Assignment and appending
CString& CString::operator=(const char* text) {
    m_text = text ? text : "";
    return *this;
}

CString& CString::operator+=(const CString& other) {
    m_text += other.m_text;
    return *this;
}

CString& CString::operator+=(const char* text) {
    if (text) m_text += text;
    return *this;
}

CString& CString::operator+=(char c) {
    m_text += c;
    return *this;
}

CString operator+(const CString& a, const CString& b) {
    CString result(a);
    result += b;
    return result;
}

// Comparison and formatting
int CString::Compare(const char* text) const {
    return std::strcmp(m_text.c_str(), text ? text : "");
}

void CString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0) {
        va_end(args);
        m_text.clear();
        return;
    }
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    text.resize(static_cast<size_t>(length));
    m_text.swap(text);
}

// Archive form: a length below 255 as one byte; else 0xFF and a 16-bit
// length below 0xFFFE; else 0xFF, 0xFFFF and a 32-bit length; then the bytes.
namespace {
constexpr uint8_t kByteEscape = 0xFF;
constexpr uint16_t kWordEscape = 0xFFFF;
// A 16-bit length of 0xFFFE marks a text of 16-bit characters, which this
// library does not read.
constexpr uint16_t kWideMark = 0xFFFE;
} // namespace

CArchive& operator<<(CArchive& ar, const CString& text) {
    const size_t length = static_cast<size_t>(text.GetLength());
    if (length > 0xFFFFFFFFu) CArchiveException::Throw(CArchiveException::generic);
    if (length < kByteEscape) {
        ar << static_cast<uint8_t>(length);
    } else if (length < kWideMark) {
        ar << kByteEscape << static_cast<uint16_t>(length);
    } else {
        ar << kByteEscape << kWordEscape << static_cast<uint32_t>(length);
    }
    if (length) ar.Write(text.GetString(), static_cast<unsigned>(length));
    return ar;
}

CArchive& operator>>(CArchive& ar, CString& text) {
    uint8_t shortLength = 0;
    ar >> shortLength;
    uint32_t length = shortLength;
    if (shortLength == kByteEscape) {
        uint16_t wordLength = 0;
        ar >> wordLength;
        if (wordLength == kWideMark) CArchiveException::Throw(CArchiveException::generic);
        length = wordLength;
        if (wordLength == kWordEscape) ar >> length;
    }
    if (length == 0) {
        text.Empty();
        return ar;
    }
    // Read in pieces, so a corrupt length fails at the end of the data
    // instead of asking for that much memory first.
    constexpr uint32_t kPiece = 4096;
    std::string bytes;
    while (length > 0) {
        const uint32_t n = length < kPiece ? length : kPiece;
        const size_t at = bytes.size();
        bytes.resize(at + n);
        ar.ReadExact(&bytes[at], n);
        length -= n;
    }
    text = CString(std::move(bytes));
    return ar;
}
