// The include-layering check and the table of allowed edges between folders.
// A folder may always include itself and include/. A test folder may include
// what the folder it tests may include, and the test folders of those.
// Benchmarks, fuzz targets and the object-model hosts in examples/model use
// the whole library; the other examples use only the public headers.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "IncludeLayering.h"

namespace fs = std::filesystem;

namespace {

// One row of the layering: a folder and the folders it builds on. An entry
// ending in "/*" stands for every folder under it.
struct LayerRow {
    // Compared as text with what layerOf returns, so it must be spelled the same way.
    const char* folder;
    std::vector<const char*> mayInclude;
};

// Permissions are not inherited from row to row: renderer/core names renderer/system itself,
// although renderer/table already builds on it. An empty list leaves a folder with itself and
// include.
const std::vector<LayerRow> kLayers = {
    {"platform/win32", {}},
    {"platform/classlib", {"platform/win32"}},
    {"platform/rwl", {"platform/win32"}},
    {"renderer/system", {}},
    {"renderer/table", {"renderer/system"}},
    {"renderer/core", {"renderer/system", "renderer/table"}},
    {"renderer/scanline", {"renderer/core", "renderer/table", "renderer/system"}},
    {"renderer/procs", {"renderer/core", "renderer/table", "renderer/system"}},
    {"core", {"platform/classlib", "platform/win32"}},
    {"scene", {"image", "core", "platform/*", "renderer/*"}},
    {"image", {"core", "platform/*", "renderer/table", "renderer/system"}},
    {"geometry", {"scene", "image", "core", "platform/*", "renderer/*"}},
    {"hqrender", {"geometry", "scene", "image", "core", "platform/*", "renderer/*"}},
    {"api", {"hqrender", "geometry", "scene", "image", "core", "platform/*", "renderer/*"}},
    {"guide", {"platform/win32"}},
    {"include", {}},
};

// Folders that use the whole library (but never the tests).
// examples/model holds hosts of the object model's own classes, which the
// public exports do not reach yet.
const char* const kWholeLibraryUsers[] = {"bench", "fuzz", "examples/model"};

// Null means the folder has no row; refusal reports that, and layerOf uses it to recognise
// shortened test folder names.
const LayerRow* rowOf(const std::string& folder) {
    for (const LayerRow& row : kLayers)
        if (folder == row.folder) return &row;
    return nullptr;
}

// A text shorter than the prefix compares unequal, so no length check is needed.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool matches(const char* entry, const std::string& folder) {
    const std::string pattern = entry;
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, "/*") == 0)
        return startsWith(folder, pattern.substr(0, pattern.size() - 1));
    return folder == pattern;
}

std::vector<std::string> split(const std::string& path) {
    std::vector<std::string> parts;
    std::stringstream stream(path);
    for (std::string part; std::getline(stream, part, '/');)
        if (!part.empty()) parts.push_back(part);
    return parts;
}

// With from = 1, the parts of "tests/renderer/table/a.cpp" become "renderer/table/a.cpp".
std::string join(const std::vector<std::string>& parts, size_t from) {
    std::string text;
    for (size_t i = from; i < parts.size(); ++i)
        text += (text.empty() ? "" : "/") + parts[i];
    return text;
}

// Why `from` may not include `to`; empty when it may.
std::string refusal(const std::string& from, const std::string& to) {
    if (from == to || to == "include") return {};
    // Test folders are judged by the folder they test, through a second call without the "tests/"
    // prefix. For example, tests/renderer/table including tests/renderer/core is asked again as
    // renderer/table to renderer/core, and the refusal comes back as "tests of renderer/table may
    // not include renderer/core".
    if (startsWith(from, "tests/") || from == "tests") {
        if (to == "tests") return {};
        const std::string base = from == "tests" ? "" : from.substr(6);
        const std::string target = startsWith(to, "tests/") ? to.substr(6) : to;
        if (base == target) return {};
        if (base.empty()) return "tests may not include " + to;
        const std::string why = refusal(base, target);
        return why.empty() ? why : "tests of " + why;
    }
    // This has to come before the row lookup, because these folders have no row and would be
    // refused there.
    for (const char* user : kWholeLibraryUsers)
        if (from == user)
            return startsWith(to, "tests") ? from + " may not include " + to : std::string();
    if (from == "examples") return "examples may include only include";
    const LayerRow* row = rowOf(from);
    // A new source folder needs a row in kLayers before it can include another project folder
    // other than include.
    if (row == nullptr) return "folder " + from + " has no row in the layering table";
    for (const char* entry : row->mayInclude)
        if (matches(entry, to)) return {};
    return from + " may not include " + to;
}

bool isSource(const fs::path& path) {
    static const char* const kExtensions[] = {".h",  ".hh",  ".hpp", ".c",
                                              ".cc", ".cpp", ".cxx", ".inc"};
    const std::string extension = path.extension().string();
    return std::find_if(std::begin(kExtensions), std::end(kExtensions),
                        [&](const char* e) { return extension == e; }) != std::end(kExtensions);
}

// The project file an include names, relative to the root; empty when it
// names none (a system or third-party header).
std::string resolve(const fs::path& root, const fs::path& includer, const std::string& text) {
    // The order matters: the first existing file decides which folder the include is charged to,
    // and the includer's own folder comes first, as for a quoted include.
    const fs::path candidates[] = {includer.parent_path() / text, root / text,
                                   root / "include" / text, root / "tests" / text};
    for (const fs::path& candidate : candidates) {
        std::error_code error;
        if (!fs::is_regular_file(candidate, error)) continue;
        // Normalising folds "renderer/core/../table/a.h" into "renderer/table/a.h", so the edge
        // counts against the real folder. Only the candidate is normalised, so root has to arrive
        // in normal form. A result that begins with ".." lies outside root and is passed over.
        const fs::path relative = candidate.lexically_normal().lexically_relative(root);
        if (relative.empty() || startsWith(relative.generic_string(), "..")) continue;
        return relative.generic_string();
    }
    return {};
}

// The name an #include line gives ("a/b.h" or <a/b.h>), or empty.
std::string includedName(const std::string& line) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') return {};
    // Blanks are allowed on both sides of the '#' and after the word, so "#  include <a/b.h>"
    // gives a/b.h. An include through a macro has no quote or bracket there and yields an empty
    // name.
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0) return {};
    at = line.find_first_not_of(" \t", at + 7);
    if (at == std::string::npos || (line[at] != '"' && line[at] != '<')) return {};
    const size_t end = line.find(line[at] == '"' ? '"' : '>', at + 1);
    if (end == std::string::npos) return {};
    return line.substr(at + 1, end - at - 1);
}

void checkFile(const fs::path& root, const fs::path& file, std::vector<LayeringViolation>* out) {
    const std::string relative = file.lexically_relative(root).generic_string();
    const std::string from = layerOf(relative);
    std::ifstream in(file);
    bool inComment = false;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        const size_t first = line.find_first_not_of(" \t");
        // Block comments are tracked only when they open at the start of a line, and the line that
        // closes one is skipped as a whole. Includes behind "//" need no case here, since
        // includedName wants '#' as the first non-blank character.
        if (inComment) {
            inComment = line.find("*/") == std::string::npos;
            continue;
        }
        if (first != std::string::npos && line.compare(first, 2, "/*") == 0) {
            inComment = line.find("*/", first + 2) == std::string::npos;
            continue;
        }
        const std::string name = includedName(line);
        if (name.empty()) continue;
        const std::string target = resolve(root, file, name);
        if (target.empty()) continue;
        const std::string to = layerOf(target);
        const std::string why = refusal(from, to);
        // The values follow the field order of LayeringViolation; four of them are strings, so a
        // swap would still compile.
        if (!why.empty()) out->push_back({relative, number, name, from, to, why});
    }
}

} // namespace

std::string describe(const LayeringViolation& v) {
    return v.file + ":" + std::to_string(v.line) + ": includes \"" + v.included + "\": " + v.reason;
}

void PrintTo(const LayeringViolation& violation, std::ostream* out) {
    *out << describe(violation);
}

std::string layerOf(const std::string& relativePath) {
    const std::vector<std::string> parts = split(relativePath);
    // A file directly under root belongs to no folder and gets an empty name.
    if (parts.size() < 2) return {};
    if (parts[0] == "tests") {
        if (parts.size() < 3) return "tests";
        // The rest of the path is classified as if it stood outside tests. "tests/win32/a.cpp"
        // first gives "win32", which has no row, and then "platform/win32", which has one, so the
        // result is "tests/platform/win32".
        std::string tested = layerOf(join(parts, 1));
        // Test folders of the platform layers drop the "platform/".
        if (rowOf(tested) == nullptr && rowOf("platform/" + tested) != nullptr)
            tested = "platform/" + tested;
        return "tests/" + tested;
    }
    // Three parts are required so that the second is a folder and not a file name: "renderer/a.h"
    // stays "renderer". Other top folders swallow their subfolders, so "core/x/a.h" is "core".
    if ((parts[0] == "platform" || parts[0] == "renderer") && parts.size() >= 3)
        return parts[0] + "/" + parts[1];
    if (parts[0] == "examples" && parts.size() >= 3 && parts[1] == "model") return "examples/model";
    return parts[0];
}

bool mayInclude(const std::string& from, const std::string& to) {
    return refusal(from, to).empty();
}

std::vector<LayeringViolation> findLayeringViolations(const fs::path& root) {
    std::vector<LayeringViolation> found;
    std::vector<fs::path> files;
    std::error_code error;
    // With the error_code forms, a failed open or step ends the walk without throwing, and the
    // files gathered so far are still checked.
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::end(it);
         it.increment(error)) {
        const fs::path& path = it->path();
        if (it->is_directory()) {
            const std::string name = path.filename().string();
            // Stops the descent into this folder while the walk continues with its siblings. Root
            // is never tested itself, because the iterator starts with its entries.
            if ((!name.empty() && name[0] == '.') || fs::exists(path / "CMakeCache.txt"))
                it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file() && isSource(path)) files.push_back(path);
    }
    // Directory order is unspecified; sorting makes the report the same on each run.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files)
        checkFile(root, file, &found);
    return found;
}
