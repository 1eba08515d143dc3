// One line of a help file read as a macro: its kind and its arguments, each
// checked against the width of the argument it becomes. Parsing runs nothing;
// the viewer plays what it answers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvor_viewer {

enum class MacroKind {
    None, // an empty line or a comment
    SizeToInches,
    Signal,
    DlgExitSimple,
    Answer,
    Type,
    SysClose,
    Minimise,
    Restore,
    WaitFor,
    Pump,
    LogPixels,
    Unknown,     // a name the viewer does not know
    BadArgument, // a number that is no number or does not fit its argument
};

struct HelpMacro {
    MacroKind kind = MacroKind::None;
    std::string name;
    // The numeric arguments, in order; a missing one is 0. SizeToInches has
    // four (position, flags, width, height), Answer any count of control ids,
    // the others with a number one.
    std::vector<int64_t> numbers;
    std::string path; // WaitFor: the rest of the line
};

HelpMacro parseHelpMacro(const std::string& line);

} // namespace korvor_viewer
