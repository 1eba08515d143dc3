// Every test process runs against the same machine, whatever else the
// machine holds: before any test runs, the process gets
// - a private fontconfig set-up (FONTCONFIG_FILE) that lists only the fonts
//   the tests name, so fonts installed by other packages never change which
//   font a description picks;
// - a private home and configuration folder, so no test reads or writes the
//   user's settings files;
// - UTC and the C locale;
// - the real-time engine's call log switched on.
// The folder that holds all of it is removed when the process ends.
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The font files the tests name, where Debian installs them (scripts/setup.sh
// installs their packages, fonts-dejavu-core, fonts-dejavu-extra and
// fonts-liberation). Nothing else is visible.
const char* const kTestFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
};

// Variables that point the layer at the user's own files or programs.
const char* const kUserSettings[] = {"QLOWIN_PROFILE",      "QLOWIN_PROFILE_DIR",
                                     "QLOWIN_REGISTRY_DIR", "QLOWIN_PROGRAM_WINHLP32",
                                     "FONTCONFIG_PATH",     "FONTCONFIG_SYSROOT"};

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    std::remove(path);
    return 0;
}

class PrivateMachine {
  public:
    PrivateMachine() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quilo-test-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!mkdtemp(name.data())) {
            std::perror("quilo tests: cannot make a private folder");
            std::exit(2);
        }
        root_ = name.data();
        const std::string fonts = root_ + "/fonts", home = root_ + "/home";
        mkdir(fonts.c_str(), 0700);
        mkdir(home.c_str(), 0700);
        for (const char* font : kTestFonts) {
            const char* slash = std::strrchr(font, '/');
            if (access(font, R_OK) != 0)
                std::fprintf(stderr,
                             "quilo tests: the test font %s is missing "
                             "(scripts/setup.sh installs it)\n",
                             font);
            else if (symlink(font, (fonts + slash).c_str()) != 0)
                std::perror("quilo tests: cannot link a test font");
        }
        const std::string config = root_ + "/fonts.conf";
        std::ofstream(config) << "<?xml version=\"1.0\"?>\n"
                                 "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                                 "<fontconfig>\n"
                                 "  <dir>"
                              << fonts
                              << "</dir>\n"
                                 "  <cachedir>"
                              << root_
                              << "/fontcache</cachedir>\n"
                                 "</fontconfig>\n";
        for (const char* v : kUserSettings)
            unsetenv(v);
        setenv("FONTCONFIG_FILE", config.c_str(), 1);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        setenv("TZ", "UTC", 1);
        setenv("LC_ALL", "C", 1);
        // The real-time engine records its calls for the tests that read them.
        setenv("RWL20_CALL_LOG", "1", 1);
        tzset();
    }
    ~PrivateMachine() {
        // Children started by a test (fork without exec) share this object:
        // only the process that made the folder removes it.
        if (getpid() == owner_) nftw(root_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    PrivateMachine(const PrivateMachine&) = delete;
    PrivateMachine& operator=(const PrivateMachine&) = delete;

  private:
    std::string root_;
    const pid_t owner_ = getpid();
};

const PrivateMachine g_privateMachine;

} // namespace
