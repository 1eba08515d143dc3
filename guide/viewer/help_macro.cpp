// Parsing of help-file macro lines.
#include "guide/viewer/help_macro.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <sstream>

namespace korvor_viewer {
namespace {

// The range an argument's number must fall in.
struct Range {
    int64_t low, high;
};
constexpr Range kLong = {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
constexpr Range kWord = {0, std::numeric_limits<uint32_t>::max()};
// A 32-bit word also written as a negative number (-1 for every bit).
constexpr Range kAnyWord = {std::numeric_limits<int32_t>::min(),
                            std::numeric_limits<uint32_t>::max()};

// Reads the next word as a number (decimal, 0x hex or 0 octal); false when it
// is no number or falls outside the range. A missing word is 0.
bool number(std::istringstream& in, Range range, std::vector<int64_t>& out) {
    std::string word;
    if (!(in >> word)) {
        out.push_back(0);
        return true;
    }
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(word.c_str(), &end, 0);
    if (errno != 0 || end == word.c_str() || *end != '\0' || value < range.low ||
        value > range.high)
        return false;
    out.push_back(value);
    return true;
}

} // namespace

HelpMacro parseHelpMacro(const std::string& line) {
    HelpMacro m;
    std::istringstream in(line);
    in >> m.name;
    if (m.name.empty() || m.name[0] == '#') return m;

    struct Known {
        const char* name;
        MacroKind kind;
        std::vector<Range> arguments;
    };
    static const Known kKnown[] = {
        {"SizeToInches", MacroKind::SizeToInches, {kLong, kAnyWord, kLong, kLong}},
        {"Signal", MacroKind::Signal, {kAnyWord}},
        {"DlgExitSimple", MacroKind::DlgExitSimple, {}},
        {"Answer", MacroKind::Answer, {}},
        {"Type", MacroKind::Type, {kWord}},
        {"SysClose", MacroKind::SysClose, {}},
        {"Minimise", MacroKind::Minimise, {}},
        {"Restore", MacroKind::Restore, {}},
        {"WaitFor", MacroKind::WaitFor, {}},
        {"Pump", MacroKind::Pump, {kWord}},
        {"LogPixels", MacroKind::LogPixels, {kLong}},
    };
    m.kind = MacroKind::Unknown;
    for (const Known& k : kKnown) {
        if (m.name != k.name) continue;
        m.kind = k.kind;
        for (const Range& r : k.arguments)
            if (!number(in, r, m.numbers)) m.kind = MacroKind::BadArgument;
        break;
    }
    if (m.kind == MacroKind::Answer) {
        while (in >> std::ws && !in.eof()) {
            if (!number(in, kLong, m.numbers)) {
                m.kind = MacroKind::BadArgument;
                break;
            }
        }
    } else if (m.kind == MacroKind::WaitFor) {
        std::getline(in >> std::ws, m.path);
    }
    return m;
}

} // namespace korvor_viewer
