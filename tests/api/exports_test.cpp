// The shared library exports exactly the QLO_ functions that the public
// header declares, and each of them is in the module-definition data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {
// A file that cannot be opened gives an empty string, so callers have to check that they found
// something.
std::string readFile(const char* path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every defined dynamic symbol of the library, with its nm type letter.
std::map<std::string, char> exportedSymbols() {
    std::map<std::string, char> symbols;
    // The path is in single quotes so that the shell keeps spaces in it.
    const std::string command = std::string("nm -D --defined-only '") + QUILO_SHARED_LIBRARY + "'";
    FILE* pipe = popen(command.c_str(), "r");
    // Without a pipe the map is empty, which then fails the comparison with the declared names.
    if (!pipe) return symbols;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream fields(line);
        std::string address, type, name;
        // A usual line has three fields: address, type and name. A line with only type and name
        // fails here and is parsed again from its start.
        if (fields >> address >> type >> name)
            symbols[name] = type[0];
        else if (std::istringstream(line) >> type >> name) // undefined-address form
            symbols[name] = type[0];
    }
    // pclose gives the command's exit status, so a failing nm is reported.
    EXPECT_EQ(pclose(pipe), 0) << command;
    return symbols;
}

bool isNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Names of the functions declared with QLO_EXPORT in the public header.
std::set<std::string> declaredExports() {
    const std::string header = readFile(QUILO_PUBLIC_HEADER);
    std::set<std::string> names;
    const std::string marker = "QLO_EXPORT ";
    for (size_t at = header.find(marker); at != std::string::npos;
         at = header.find(marker, at + 1)) {
        // The name is the word just before the first parenthesis after the marker. From
        // "QLO_EXPORT int32_t QLO_Name(" the scan goes back from the parenthesis, past any spaces,
        // and stops at the space after the return type.
        const size_t open = header.find('(', at);
        if (open == std::string::npos) break;
        size_t end = open;
        while (end > at && std::isspace(static_cast<unsigned char>(header[end - 1])))
            --end;
        size_t begin = end;
        while (begin > at && isNameChar(header[begin - 1]))
            --begin;
        const std::string name = header.substr(begin, end - begin);
        // Other words that happen to follow the marker are dropped.
        if (name.rfind("QLO_", 0) == 0) names.insert(name);
    }
    return names;
}

struct DefEntry {
    std::string decorated;
    int ordinal;
    std::string plain;
};

// Lines "_QLO_Name@bytes  @ordinal  ; QLO_Name" of the module definition.
std::vector<DefEntry> defEntries() {
    std::istringstream def(readFile(QUILO_DEF_FILE));
    std::vector<DefEntry> entries;
    std::string line;
    while (std::getline(def, line)) {
        std::istringstream fields(line);
        std::string decorated, ordinal, semicolon, plain;
        // Skips lines with fewer than four fields or without the decorated prefix.
        if (!(fields >> decorated >> ordinal >> semicolon >> plain) ||
            decorated.rfind("_QLO_", 0) != 0)
            continue;
        EXPECT_EQ(ordinal[0], '@') << line;
        EXPECT_EQ(semicolon, ";") << line;
        // Takes off the leading underscore and everything from the '@': "_QLO_Name@8" has its '@'
        // at 9, so 8 characters from position 1 give "QLO_Name".
        EXPECT_EQ(decorated.substr(1, decorated.find('@') - 1), plain) << line;
        entries.push_back({decorated, std::atoi(ordinal.c_str() + 1), plain});
    }
    return entries;
}
} // namespace

TEST(Exports, LibraryExportsExactlyTheDeclaredFunctions) {
    const std::set<std::string> declared = declaredExports();
    // Guards against two empty sets comparing equal.
    ASSERT_FALSE(declared.empty());
    std::set<std::string> exported;
    for (const auto& [name, type] : exportedSymbols()) {
        EXPECT_EQ(type, 'T') << name << " is not a function";
        exported.insert(name);
    }
    // Compares whole sets, so an undeclared export fails as well as a missing one.
    EXPECT_EQ(exported, declared);
}

TEST(Exports, DeclaredFunctionsAreInTheModuleDefinition) {
    std::set<std::string> listed;
    for (const DefEntry& e : defEntries())
        listed.insert(e.plain);
    // Checked one way only: the module definition may list names that the header does not declare.
    for (const std::string& name : declaredExports())
        EXPECT_EQ(listed.count(name), 1u) << name;
}

TEST(Exports, ModuleDefinitionHas104OrdinalsInByteOrderOfTheDecoratedNames) {
    const std::vector<DefEntry> entries = defEntries();
    // Stops the test here if the count is wrong, as front() and back() below need entries.
    ASSERT_EQ(entries.size(), 104u);
    std::vector<DefEntry> byName = entries;
    // Sorts by the decorated name, '@' and byte count included. As '@' comes before the letters, a
    // name sorts before a longer one that continues it with a letter. Ordinals start at 1, so the
    // entry at position 0 must carry 1 and the last 104.
    std::sort(byName.begin(), byName.end(),
              [](const DefEntry& a, const DefEntry& b) { return a.decorated < b.decorated; });
    for (size_t i = 0; i < byName.size(); ++i)
        EXPECT_EQ(byName[i].ordinal, static_cast<int>(i) + 1) << byName[i].decorated;
    EXPECT_EQ(byName.front().plain, "QLO_ArrayAdd");
    EXPECT_EQ(byName.back().plain, "QLO_VertexArraySetSize");
}
