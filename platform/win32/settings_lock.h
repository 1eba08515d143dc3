// An advisory lock across one read-modify-write of a settings file. Internal
// to the layer.
#pragma once

#include <string>

namespace qlowin {

// Holds flock(LOCK_EX) on "<settings file>.lock", a file beside the settings
// file, for the object's life. Settings files are rewritten whole for each
// change; every writer of the layer, in any process, takes this lock before
// it reads the file and keeps it until the new file is renamed into place,
// so no change is lost to another writer's rewrite. Readers need no lock:
// the rename replaces the file in one step. When the lock file cannot be
// made the change goes ahead unlocked, and its own write reports whether
// the folder is writable.
class SettingsLock {
  public:
    explicit SettingsLock(const std::string& settingsFile);
    ~SettingsLock();
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;

    bool held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

} // namespace qlowin
