// Arbitrary text through every tokeniser. The first byte picks the
// delimiters; each tokeniser works on its own writable copy of the rest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "renderer/system/Tokenizer.h"

namespace {

const char* const kDelimiters[] = {" ", " \t\n", ",", "=", " \"", "", "\xff\x80 ", "\"\t,"};

// The tokens must lie inside the copy and be terminated there.
void checkInside(const std::vector<char>& copy, char* const* tokens, int count) {
    const char* begin = copy.data();
    const char* end = begin + copy.size();
    for (int i = 0; i < count; ++i) {
        // The stepwise loops pass their token here before testing it, so null, meaning no further
        // token, has to be accepted.
        if (tokens[i] == nullptr) continue;
        if (tokens[i] < begin || tokens[i] >= end) std::abort();
        // The search stops at the copy's end, so a token whose terminator was overwritten is
        // caught without reading past the buffer.
        if (std::memchr(tokens[i], '\0', static_cast<size_t>(end - tokens[i])) == nullptr)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const char* delimiters = kDelimiters[data[0] % (sizeof kDelimiters / sizeof kDelimiters[0])];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    // The extra byte carries the string's own terminator into the copy. Zero bytes within the
    // input are kept too, so the text may end early for a tokeniser while the copy stays longer.
    const auto fresh = [&] {
        return std::vector<char>(text.c_str(), text.c_str() + text.size() + 1);
    };

    {
        std::vector<char> copy = fresh();
        char* at = copy.data();
        char* token = nullptr;
        // Bounds the walk to copy.size() + 1 rounds, so the loop ends even if neither the position
        // nor the token becomes null.
        for (int guard = 0; at != nullptr && guard <= static_cast<int>(copy.size()); ++guard) {
            at = nextToken(at, &token, delimiters);
            checkInside(copy, &token, 1);
            if (token == nullptr) break;
        }
    }
    {
        std::vector<char> copy = fresh();
        // One slot more than the limit of 8: with 8 tokens found, the closing null checked below
        // sits in tokens[8].
        char* tokens[9];
        const int count = splitTokens(copy.data(), 8, tokens, delimiters);
        if (count < 0 || count > 8 || tokens[count] != nullptr) std::abort();
        checkInside(copy, tokens, count);
    }
    {
        std::vector<char> copy = fresh();
        char* tokens[MAX_TOKENS + 1];
        // Starts out of range, so a call that leaves the count unset fails the check below.
        int count = -1;
        parseTokens(copy.data(), 2, delimiters, &count, tokens);
        if (count < 0 || count > MAX_TOKENS) std::abort();
        checkInside(copy, tokens, count);
    }
    {
        std::vector<char> copy = fresh();
        char* at = copy.data();
        char* argument = nullptr;
        for (int guard = 0; at != nullptr && guard <= static_cast<int>(copy.size()); ++guard) {
            at = nextArg(at, &argument);
            checkInside(copy, &argument, 1);
            if (argument == nullptr) break;
        }
    }
    {
        std::vector<char> copy = fresh();
        char* arguments[9];
        const int count = splitArgs(copy.data(), 8, arguments);
        if (count < 0 || count > 8 || arguments[count] != nullptr) std::abort();
        checkInside(copy, arguments, count);
    }
    {
        std::vector<char> copy = fresh();
        // Exactly as many slots as the limit, since no closing null is expected here, unlike with
        // splitArgs.
        char* arguments[8];
        const int count = splitArgsBare(copy.data(), 8, arguments);
        if (count < 0 || count > 8) std::abort();
        checkInside(copy, arguments, count);
    }
    return 0;
}
