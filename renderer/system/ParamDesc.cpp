// The option parser.
#include "renderer/system/ParamDesc.h"

#include <cstring>

#include "renderer/system/ParamType.h"
#include "renderer/system/Tokenizer.h"
#include "renderer/system/ZbMemory.h"

namespace {

// Codes that option tables store: the base codes and their varying forms.
bool handled(int16_t type) {
    // Accepts 1 to 15 and 21 to 35; the bare offset 20 and the matrix codes from 40 on fall
    // outside both ranges.
    return (type >= PT_INT8 && type <= PT_INT2) ||
           (type > PT_VARYING && type <= PT_VARYING + PT_INT2);
}

const ParamDesc* findEntry(const ParamDesc* table, const char* name) {
    // The null name is the sole stop, so a table without that last entry would be read past its
    // end. For duplicate names the first entry wins.
    for (const ParamDesc* entry = table; entry->name != nullptr; ++entry) {
        if (std::strcmp(entry->name, name) == 0) return entry;
    }
    return nullptr;
}

} // namespace

// The text is tokenised in a counted copy, so the caller's text stays intact.
ZvStatus parseOptions(const ParamDesc* table, const char* text) {
    if (text == nullptr || text[0] == '\0' || table == nullptr) return 0;
    const size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(allocBytes(length + 1));
    if (copy == nullptr) return TABLE_ERROR | NO_MEMORY;
    std::memcpy(copy, text, length + 1);

    char* tokens[MAX_TOKENS + 1];
    int count = 0;
    if (parseTokens(copy, 0, " \t", &count, tokens) != 0) {
        freeBytes(copy);
        return TABLE_ERROR | NULL_DESCRIPTOR;
    }
    for (int i = 0; i < count; ++i) {
        // Splits at the first "=", so "a=b=c" gives the name "a" and the value "b=c".
        char* equals = std::strchr(tokens[i], '=');
        if (equals == nullptr) continue;
        *equals = '\0';
        const ParamDesc* entry = findEntry(table, tokens[i]);
        if (entry == nullptr || !handled(entry->type) || entry->destination == nullptr) continue;
        // The answer can be ignored because handled() has already let through just the codes that
        // are stored here.
        storeParamValue(entry->type, equals + 1, entry->destination);
    }
    // Freed after the loop, since names and values are read out of the copy until then.
    freeBytes(copy);
    return 0;
}
