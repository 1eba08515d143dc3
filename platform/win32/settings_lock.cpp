// The advisory lock beside a settings file.
#include "platform/win32/settings_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/win32/layer_files.h"

namespace qlowin {

SettingsLock::SettingsLock(const std::string& settingsFile) {
    const size_t slash = settingsFile.rfind('/');
    if (slash != std::string::npos && slash > 0) makeFolders(settingsFile.substr(0, slash));
    // Not inherited by programs the process starts, which would hold the
    // lock for as long as they run.
    fd_ = open((settingsFile + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    int status;
    while ((status = flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (status != 0) {
        close(fd_);
        fd_ = -1;
    }
}

SettingsLock::~SettingsLock() {
    if (fd_ < 0) return;
    flock(fd_, LOCK_UN);
    close(fd_);
}

} // namespace qlowin
