// In-place tokenisers.
#include "renderer/system/Tokenizer.h"

#include <cstring>

namespace {

// Delimiter membership for every byte value.
struct DelimiterSet {
    bool member[256] = {};
    explicit DelimiterSet(const char* delimiters) {
        // A null list leaves the set empty, so only quotes and the terminator shape the tokens.
        if (delimiters == nullptr) return;
        for (const char* d = delimiters; *d != '\0'; ++d)
            member[static_cast<unsigned char>(*d)] = true;
    }
    // The cast keeps bytes from 0x80 up, negative where char is signed, from indexing before the
    // table.
    bool has(char c) const { return member[static_cast<unsigned char>(c)]; }
};

// Argument separators of the packet texts.
bool isArgEnd(char c) {
    return c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool isBlank(char c) {
    // Line ends are not blanks here though isArgEnd stops at them: "a\r\nb" gives a, an empty
    // argument, then b.
    return c == ' ' || c == '\t';
}

char* skipBlanks(char* p) {
    while (isBlank(*p))
        ++p;
    return p;
}

// Ends the token at p: answers the position after it, or null at the end.
char* cutAt(char* p) {
    if (*p == '\0') return nullptr;
    *p = '\0';
    return p + 1;
}

} // namespace

// Tokens with quoted parts.
char* nextToken(char* text, char** token, const char* delimiters) {
    *token = nullptr;
    if (text == nullptr) return nullptr;
    const DelimiterSet delim(delimiters);
    char* p = text;
    while (*p != '\0' && delim.has(*p))
        ++p;
    if (*p == '\0') return nullptr;
    if (*p == '"') {
        *token = p + 1;
        char* close = std::strchr(p + 1, '"');
        // The token is already set, so splitTokens still counts the unterminated rest and then
        // stops on the null position.
        if (close == nullptr) return nullptr;
        *close = '\0';
        p = close + 1;
        while (*p != '\0' && !delim.has(*p))
            ++p;
        return cutAt(p);
    }
    *token = p;
    while (*p != '\0' && !delim.has(*p)) {
        if (*p == '"') {
            char* close = std::strchr(p + 1, '"');
            if (close == nullptr) return nullptr;
            // Quotes inside a token stay in its text: with a blank as delimiter, a"b c"d e gives
            // a"b c"d, then e.
            p = close;
        }
        ++p;
    }
    return cutAt(p);
}

int splitTokens(char* text, int max, char** tokens, const char* delimiters) {
    int count = 0;
    char* p = text;
    while (p != nullptr && count < max) {
        char* token = nullptr;
        p = nextToken(p, &token, delimiters);
        // Trailing delimiters leave a position that is not null but holds no further token.
        if (token == nullptr) break;
        tokens[count++] = token;
    }
    // count can equal max here, hence the extra entry in the array.
    tokens[count] = nullptr;
    return count;
}

int parseTokens(char* text, int minimum, const char* delimiters, int* count, char** tokens) {
    *count = splitTokens(text, MAX_TOKENS, tokens, delimiters);
    return *count < minimum ? 1 : 0;
}

// Arguments separated by commas and blanks.
char* nextArg(char* text, char** argument) {
    *argument = nullptr;
    if (text == nullptr) return nullptr;
    char* p = skipBlanks(text);
    // The end is answered as a position, not null; calling again there leaves the argument null,
    // which ends splitArgsBare.
    if (*p == '\0') return p;
    if (*p == '"') {
        *argument = p + 1;
        char* close = std::strchr(p + 1, '"');
        if (close == nullptr) return p + std::strlen(p);
        *close = '\0';
        p = close + 1;
        while (*p != '\0' && !isArgEnd(*p))
            ++p;
    } else {
        *argument = p;
        while (*p != '\0' && !isArgEnd(*p))
            ++p;
    }
    // Kept before the terminator overwrites it, because the comma test below depends on it.
    const char separator = *p;
    if (separator == '\0') return p;
    *p++ = '\0';
    p = skipBlanks(p);
    // In "a , b" the blank ended the argument, so the comma is absorbed too; in "a,,b" a comma
    // did, so the second one stays and the next call yields an empty argument.
    if (separator != ',' && *p == ',') p = skipBlanks(p + 1);
    return p;
}

int splitArgsBare(char* text, int max, char** arguments) {
    int count = 0;
    char* p = text;
    while (count < max) {
        char* argument = nullptr;
        p = nextArg(p, &argument);
        if (argument == nullptr) break;
        arguments[count++] = argument;
    }
    return count;
}

int splitArgs(char* text, int max, char** arguments) {
    const int count = splitArgsBare(text, max, arguments);
    arguments[count] = nullptr;
    return count;
}
