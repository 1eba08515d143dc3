// The class library's string: a byte text with its length, copied by value.
#pragma once

#include <string>
#include <utility>

class CArchive;

class CString {
  public:
    CString() = default;
    CString(const char* text) : m_text(text ? text : "") {} // NOLINT: converts like text
    CString(const char* text, int length);
    CString(const std::string& text) : m_text(text) {}       // NOLINT
    CString(std::string&& text) : m_text(std::move(text)) {} // NOLINT

    CString& operator=(const char* text);
    CString& operator+=(const CString& other);
    CString& operator+=(const char* text);
    CString& operator+=(char c);

    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }
    char GetAt(int index) const { return m_text[static_cast<size_t>(index)]; }
    const char* GetString() const { return m_text.c_str(); }
    operator const char*() const { return m_text.c_str(); } // NOLINT: used as text
    const std::string& str() const { return m_text; }

    int Compare(const char* text) const;
    // printf-style formatting into this string.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

    friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
    friend bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
    friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
    friend bool operator!=(const CString& a, const char* b) { return !(a == b); }
    friend CString operator+(const CString& a, const CString& b);

  private:
    std::string m_text;
};

// Archive form: the length in 1, 3 or 7 bytes (a byte below 255; else 0xFF
// and 16 bits below 0xFFFE; else 0xFF, 0xFFFF and 32 bits), then the bytes
// without a terminator. A text of 16-bit characters is refused.
CArchive& operator<<(CArchive& ar, const CString& text);
CArchive& operator>>(CArchive& ar, CString& text);
