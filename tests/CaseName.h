// A test name made from a case's description, for parameterised tests:
// "organisation 101 on a file table" becomes "organisation101OnAFileTable".
// Letters and digits stay, every other character splits words, and each
// word after the first starts in capitals, so the name is one gtest accepts
// and the same in every build.
#pragma once

#include <cctype>
#include <string>

inline std::string caseName(const char* what) {
    std::string name;
    bool wordStart = false;
    for (const char* c = what; *c; ++c) {
        const unsigned char ch = static_cast<unsigned char>(*c);
        if (!std::isalnum(ch)) {
            wordStart = !name.empty();
            continue;
        }
        name.push_back(wordStart ? static_cast<char>(std::toupper(ch)) : static_cast<char>(ch));
        wordStart = false;
    }
    return name.empty() ? std::string("unnamed") : name;
}
