// Where the layer keeps its files, and the atomic rewrite they share.
// Internal to the layer.
#pragma once

#include <string>

namespace qlowin {

// qlowin/ in the user's configuration folder ($XDG_CONFIG_HOME, else ~/.config).
std::string layerConfigFolder();
// The folder that holds ini files without a folder of their own.
std::string profileFolder();
// The main profile (win.ini).
std::string mainProfilePath();
// The folder of the registry hive files.
std::string registryFolder();

// Makes a folder and its parents; false when it cannot be made.
bool makeFolders(const std::string& path);

// Reads a whole file; false when it cannot be read (missing files too).
bool readWholeFile(const std::string& path, std::string& bytes);

// Writes the bytes to a new file beside the target, flushes it to disk and
// renames it over the target: on any failure the target is untouched.
bool writeFileAtomically(const std::string& path, const std::string& bytes);

} // namespace qlowin
