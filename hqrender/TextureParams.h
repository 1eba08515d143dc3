// Reading a texture's parameter text into its private data, by a table of
// keys. The text is split on blanks; a token names a key by its leading
// characters (the key with its equals sign) and the value follows at once.
#pragma once

#include <cstddef>
#include <cstdint>

enum class ParamKind {
    Float,          // one float; 0 when empty or unreadable
    Int,            // one unsigned long, kept to its low 32 bits; 0 when unreadable
    List,           // count comma-separated floats; each missing or unreadable one is 1.0
    ReciprocalList, // a List stored as reciprocals; a value of 0 stores 1.0
};

struct ParamKey {
    const char* key; // with its equals sign
    ParamKind kind;
    int count;     // floats of a list, else 1
    size_t offset; // of the first field in the private data
};

// Applies every token of text (null reads as empty) that matches a key to
// the data; unmatched tokens are skipped, fields no token names keep their
// values. Non-finite numbers count as unreadable.
void parseTextureParams(const char* text, void* data, const ParamKey* keys, size_t keyCount);

template <size_t N>
void parseTextureParams(const char* text, void* data, const ParamKey (&keys)[N]) {
    parseTextureParams(text, data, keys, N);
}
