// The layer's folders and atomic file rewrites.
#include "platform/win32/layer_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace qlowin {

namespace {
// Unset and empty variables both come back as an empty string, so callers need just one empty()
// test.
std::string fromEnv(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : std::string();
}
} // namespace

std::string layerConfigFolder() {
    std::string base = fromEnv("XDG_CONFIG_HOME");
    // With HOME=/home/u alone the result is /home/u/.config/qlowin; with neither variable set it
    // is /tmp/.config/qlowin.
    if (base.empty()) {
        const std::string home = fromEnv("HOME");
        base = (home.empty() ? std::string("/tmp") : home) + "/.config";
    }
    return base + "/qlowin";
}

std::string profileFolder() {
    const std::string dir = fromEnv("QLOWIN_PROFILE_DIR");
    return dir.empty() ? layerConfigFolder() : dir;
}

// QLOWIN_PROFILE names the file itself and wins over the folder variables.
std::string mainProfilePath() {
    const std::string file = fromEnv("QLOWIN_PROFILE");
    return file.empty() ? profileFolder() + "/win.ini" : file;
}

std::string registryFolder() {
    const std::string dir = fromEnv("QLOWIN_REGISTRY_DIR");
    return dir.empty() ? layerConfigFolder() + "/registry" : dir;
}

bool makeFolders(const std::string& path) {
    if (path.empty()) return false;
    // Starts at 1 so that a leading slash is not taken for a folder: "/a/b" makes "/a", then
    // "/a/b".
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        const std::string part = path.substr(0, i);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    // EEXIST is also reported for a plain file of that name, so the end result is checked to be a
    // folder.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool readWholeFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<char> buf(4096);
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0)
        bytes.append(buf.data(), n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool writeFileAtomically(const std::string& path, const std::string& bytes) {
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !makeFolders(path.substr(0, slash)))
        return false;
    // The temporary file sits in the target's folder because rename cannot cross file systems.
    std::string temp = path + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back(0);
    const int fd = mkstemp(name.data());
    if (fd < 0) return false;
    bool ok = true;
    size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from done.
    while (ok && done < bytes.size()) {
        const ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR) continue;
        ok = w > 0;
        if (ok) done += static_cast<size_t>(w);
    }
    // The data must be on disk before the rename makes it visible under the target's name.
    ok = ok && fsync(fd) == 0;
    // close comes first in the expression so that the descriptor is released after a failed write
    // too.
    ok = close(fd) == 0 && ok;
    ok = ok && std::rename(name.data(), path.c_str()) == 0;
    if (!ok) unlink(name.data());
    return ok;
}

} // namespace qlowin
