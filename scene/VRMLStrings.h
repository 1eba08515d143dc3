// Texts the VRML writers put into their output and the names of the files
// they create beside it.
#pragma once

#include <string>

// An inline file is made in the current folder: a plain name only (no
// directory part, not "." or "..", not empty).
bool IsPlainFileName(const std::string& name);

// A VRML string: between double quotes, with quotes and backslashes escaped.
std::string QuotedVRML(const std::string& text);
