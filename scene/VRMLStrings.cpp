// Plain file names and quoted VRML strings.
#include "scene/VRMLStrings.h"

bool IsPlainFileName(const std::string& name) {
    // The two dot names contain no separator, so they need tests of their own.
    return !name.empty() && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name != "." && name != "..";
}

std::string QuotedVRML(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // The text a\b comes out as "a\\b".
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}
