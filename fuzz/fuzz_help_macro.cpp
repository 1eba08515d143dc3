// The help viewer's macro parser on arbitrary text, one line at a time: every
// macro it answers carries the arguments its kind needs, each within the
// range of the argument it becomes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "guide/viewer/help_macro.h"

using korvor_viewer::MacroKind;

namespace {
void check(const korvor_viewer::HelpMacro& m) {
    size_t needed = 0;
    switch (m.kind) {
    case MacroKind::SizeToInches:
        needed = 4;
        break;
    case MacroKind::Signal:
    case MacroKind::Type:
    case MacroKind::Pump:
    case MacroKind::LogPixels:
        needed = 1;
        break;
    default:
        break;
    }
    if (m.kind != MacroKind::Answer && m.kind != MacroKind::BadArgument &&
        m.numbers.size() != needed)
        std::abort();
    for (int64_t v : m.numbers)
        if (v < INT32_MIN || v > int64_t{UINT32_MAX}) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::string line;
    while (std::getline(in, line))
        check(korvor_viewer::parseHelpMacro(line));
    return 0;
}
