#pragma once

#include <memory>
#include <vector>

#include "core/cQLOarray.h"

// A typed array of texts (kind code 5): each element is a text of its own or
// no text at all (added or set with a null pointer). Its element size is 0:
// GetDataSize answers length + 1 of the element's text, 0 without text.
class cQLOstringarray : public cQLOarray {
    DECLARE_SERIAL(cQLOstringarray)
  public:
    cQLOstringarray() = default;
    explicit cQLOstringarray(int);

    void Serialize(CArchive& ar) override;

    // Values are NUL-terminated characters, copied; null stores no text.
    void Add(const void* value) override;
    void SetAt(int index, const void* value) override;
    // Copies the text with its NUL; nothing for an element without text.
    void GetAt(int index, void* out) const override;
    void InsertAt(int index, const void* value) override;
    void SetSize(int count) override;
    void RemoveAt(int index) override;
    void RemoveAll() override;
    int GetSize() const override;
    int GetDataSize(int index) const override;

    // The element's text, or null.
    const char* GetText(int index) const { return m_texts[static_cast<size_t>(index)].get(); }

  private:
    using Text = std::unique_ptr<char[]>;
    static Text CopyText(const char* text);

    std::vector<Text> m_texts;
};
