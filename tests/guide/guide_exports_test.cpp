/*
 * Checks that the guide library exports the names in its module-definition data and no others. One
 * helper parses names and ordinals from that text, the other reads the ELF dynamic symbol table
 * from the library's bytes on disk. The test finds the loaded library through the address of one
 * of its functions, looks up each defined name in it, then compares the two sets.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "korvor20.h"

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The names and ordinals of the module-definition data.
std::map<std::string, int> definedExports() {
    std::map<std::string, int> out;
    // The data folder is <root>/tests/guide/data: the root is three folders up.
    std::string root = QUILO_TEST_DATA_DIR;
    // Each turn cuts the last folder: /r/tests/guide/data becomes /r/tests/guide, then /r/tests,
    // then /r.
    for (int i = 0; i < 3; ++i)
        root = root.substr(0, root.rfind('/'));
    std::istringstream in(readFile(root + "/guide/korvor20.def"));
    std::string line;
    bool exports = false;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name, ordinal;
        words >> name >> ordinal;
        if (name == "EXPORTS") {
            exports = true;
            continue;
        }
        // Lines before EXPORTS or without an ordinal are passed over; @13 gives 13, and a lone @
        // never reaches stoi.
        if (exports && !name.empty() && ordinal.size() > 1 && ordinal[0] == '@')
            out[name] = std::stoi(ordinal.substr(1));
    }
    return out;
}

// The defined global symbols of a shared library's dynamic symbol table.
std::set<std::string> exportedSymbols(const std::string& path) {
    std::set<std::string> names;
    const std::string f = readFile(path);
    if (f.size() < sizeof(Elf64_Ehdr)) return names;
    Elf64_Ehdr eh;
    std::memcpy(&eh, f.data(), sizeof eh);
    // The table offset is held to the file size before the subtraction, which is unsigned and
    // would otherwise wrap.
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shoff > f.size() ||
        (f.size() - eh.e_shoff) / sizeof(Elf64_Shdr) < eh.e_shnum)
        return names;
    // Copied out rather than cast in place, as an offset read from the file need not be aligned.
    auto section = [&](size_t i) {
        Elf64_Shdr sh;
        std::memcpy(&sh, f.data() + eh.e_shoff + i * sizeof sh, sizeof sh);
        return sh;
    };
    for (size_t i = 0; i < eh.e_shnum; ++i) {
        const Elf64_Shdr sym = section(i);
        if (sym.sh_type != SHT_DYNSYM || sym.sh_link >= eh.e_shnum) continue;
        const Elf64_Shdr str = section(sym.sh_link);
        if (sym.sh_offset > f.size() || sym.sh_size > f.size() - sym.sh_offset ||
            str.sh_offset > f.size() || str.sh_size > f.size() - str.sh_offset)
            continue;
        for (size_t at = 0; at + sizeof(Elf64_Sym) <= sym.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym s;
            std::memcpy(&s, f.data() + sym.sh_offset + at, sizeof s);
            const int bind = ELF64_ST_BIND(s.st_info);
            if (s.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK) ||
                s.st_name >= str.sh_size)
                continue;
            const char* name = f.data() + str.sh_offset + s.st_name;
            names.insert(std::string(name, strnlen(name, str.sh_size - s.st_name)));
        }
    }
    return names;
}

TEST(GuideExports, TheLibraryExportsExactlyTheDefinedNames) {
    const auto defined = definedExports();
    // A definition file that cannot be read gives an empty map and stops the test here, before
    // at() could throw.
    ASSERT_EQ(defined.size(), 12u);
    EXPECT_EQ(defined.at("korvortInit"), 2);
    EXPECT_EQ(defined.at("ExitDlgProc"), 13);
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&korvortCreate), &info), 0);
    void* lib = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    for (const auto& d : defined)
        EXPECT_NE(dlsym(lib, d.first.c_str()), nullptr) << d.first;
    dlclose(lib);
    std::set<std::string> names;
    for (const auto& d : defined)
        names.insert(d.first);
    // dlsym also searches the library's dependencies, so it is this comparison that shows the
    // library itself defines the names and exports nothing more.
    EXPECT_EQ(exportedSymbols(info.dli_fname), names);
}

} // namespace
