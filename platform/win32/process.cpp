// Starting programs with posix_spawn: by registered entry or absolute path,
// with an argument list and the current environment. No shell, no search.
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/handle_table.h"
#include "platform/win32/win32_kernel.h"

extern char** environ;

namespace qlowin {
namespace {

struct ProcessTable {
    std::map<std::string, std::string> entries; // by upper-case entry name
    std::vector<pid_t> detached;                // children whose handles closed before they ended
};
ProcessTable g_processes;

// Collects children that nobody holds a handle to, so that they do not stay behind as zombies.
// waitpid gives 0 for a child still running, which stays listed; a collected child or an error
// drops the entry.
void reapDetached() {
    auto& d = g_processes.detached;
    d.erase(std::remove_if(d.begin(), d.end(),
                           [](pid_t pid) {
                               int status = 0;
                               return waitpid(pid, &status, WNOHANG) != 0;
                           }),
            d.end());
}

// A process handle, or a handle of its main thread (which only names it).
struct ProcessObject {
    pid_t pid = 0;
    bool thread = false;
    bool ended = false;
    DWORD exitCode = STILL_ACTIVE;

    // Updates the state from waitpid, blocking if wait is set. A child can be collected once, so
    // the result is kept in ended and exitCode and later calls do not ask again. Thread objects do
    // not touch the child.
    bool poll(bool wait) {
        if (ended || thread) return ended;
        int status = 0;
        const pid_t r = waitpid(pid, &status, wait ? 0 : WNOHANG);
        if (r == pid) {
            ended = true;
            // A normal end gives the program's exit status. Death by a signal sets the top bit:
            // signal 9 gives 0x80000009.
            exitCode = WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status))
                                         : 0x80000000u | static_cast<DWORD>(WTERMSIG(status));
        } else if (r < 0 && errno == ECHILD) {
            ended = true;
            exitCode = 0;
        }
        return ended;
    }

    // Takes a last look at the child; one still running is passed to the reaper. A thread object
    // does nothing, since the process object answers for the same pid.
    ~ProcessObject() {
        if (!thread && !ended && !poll(false)) g_processes.detached.push_back(pid);
    }
};

// Turns an entry name into a form that can end an environment variable's name: "my-app.exe"
// becomes "MY_APP_EXE". Names that differ just in case or punctuation share a key.
std::string entryKey(const char* entry) {
    std::string k;
    for (const char* p = entry; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        k.push_back(isalnum(c) ? static_cast<char>(toupper(c)) : '_');
    }
    return k;
}

DWORD errorFromErrno(int e) {
    switch (e) {
    case ENOENT:
    case ENOTDIR:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_INVALID_PARAMETER;
    }
}

long nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

} // namespace
} // namespace qlowin

using namespace qlowin;

// A null path removes the entry.
extern "C" void qlowinRegisterProgram(const char* entry, const char* path) {
    if (!entry || !*entry) return;
    if (path)
        g_processes.entries[entryKey(entry)] = path;
    else
        g_processes.entries.erase(entryKey(entry));
}

// Finds a program's path: an absolute path stands as it is, then QLOWIN_PROGRAM_ plus the key in
// the environment wins over a registered entry. Returns 0 when nothing is found.
extern "C" DWORD qlowinProgramPath(const char* entry, char* buffer, DWORD size) {
    if (!entry || !*entry) return 0;
    std::string path;
    if (entry[0] == '/') {
        path = entry;
    } else {
        const std::string key = entryKey(entry);
        const char* env = getenv(("QLOWIN_PROGRAM_" + key).c_str());
        if (env && *env)
            path = env;
        else if (g_processes.entries.count(key))
            path = g_processes.entries[key];
    }
    // A buffer too small gets nothing, and the result is the size needed with the terminator. For
    // "/bin/ls" a buffer of 8 returns 7, and a buffer of 7 returns 8, so a result not below the
    // size means failure.
    if (path.empty() || !buffer || size <= path.size())
        return path.empty() ? 0 : static_cast<DWORD>(path.size() + 1);
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

extern "C" BOOL qlowinCreateProcess(const char* program, const char* const* arguments,
                                    const STARTUPINFOA*, PROCESS_INFORMATION* info) {
    reapDetached();
    char path[4096];
    const DWORD n = qlowinProgramPath(program, path, sizeof path);
    if (n == 0 || n >= sizeof path) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    std::vector<char*> argv;
    argv.push_back(path);
    // The list ends at a null pointer and may itself be null. The resolved path goes in front as
    // argv[0].
    for (const char* const* a = arguments; a && *a; ++a)
        argv.push_back(const_cast<char*>(*a));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns the error number instead of setting errno, so r is what gets translated.
    const int r = posix_spawn(&pid, path, nullptr, nullptr, argv.data(), environ);
    if (r != 0) {
        SetLastError(errorFromErrno(r));
        return FALSE;
    }
    auto process = std::make_shared<ProcessObject>();
    process->pid = pid;
    auto thread = std::make_shared<ProcessObject>();
    thread->pid = pid;
    // Marks the second object as a name for the main thread, which keeps it from collecting the
    // child a second time.
    thread->thread = true;
    if (info) {
        info->hProcess = issueHandle(HandleKind::Process, process);
        info->hThread = issueHandle(HandleKind::Process, thread);
        info->dwProcessId = static_cast<DWORD>(pid);
        info->dwThreadId = static_cast<DWORD>(pid); // a process's main thread has its id
    } else {
        g_processes.detached.push_back(pid);
        // Without this the destructor would list the pid again.
        process->ended = true; // nobody holds it: the reaper takes it
    }
    return TRUE;
}

extern "C" DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    auto p = lookup<ProcessObject>(handle, HandleKind::Process);
    if (!p || p->thread) return WAIT_FAILED;
    // Blocks inside waitpid; the other waits poll once a millisecond.
    if (milliseconds == INFINITE) return p->poll(true) ? WAIT_OBJECT_0 : WAIT_FAILED;
    const long start = nowMs();
    // The state is polled before the clock is read, so a timeout of 0 is a plain test.
    while (!p->poll(false)) {
        if (nowMs() - start >= static_cast<long>(milliseconds)) return WAIT_TIMEOUT;
        usleep(1000);
    }
    return WAIT_OBJECT_0;
}

extern "C" BOOL GetExitCodeProcess(HANDLE handle, DWORD* exitCode) {
    auto p = lookup<ProcessObject>(handle, HandleKind::Process);
    if (!p || p->thread || !exitCode) return FALSE;
    // Refreshes the state first; while the program runs the code stays STILL_ACTIVE.
    p->poll(false);
    *exitCode = p->exitCode;
    return TRUE;
}
