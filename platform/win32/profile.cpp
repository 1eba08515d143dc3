// Ini files: sections of key=value lines, names compared without regard to
// case. Writes keep every other line as it was and replace the file
// atomically.
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/layer_files.h"
#include "platform/win32/settings_lock.h"
#include "platform/win32/win32_kernel.h"

namespace qlowin {
namespace {

// Carriage returns count as blanks here, so files with CRLF line ends parse the same way.
std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r'))
        --b;
    return s.substr(a, b - a);
}

bool same(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// No name means the main profile, an absolute path is used as given, and another name is taken
// relative to the profile folder.
std::string resolve(const char* file) {
    if (!file || !*file) return mainProfilePath();
    if (file[0] == '/') return file;
    return profileFolder() + "/" + file;
}

struct IniFile {
    std::vector<std::string> lines;

    // Splits at newlines and leaves carriage returns in the lines, so that untouched lines are
    // written back as they were. A newline at the end of the file does not add an empty line.
    bool load(const std::string& path) {
        std::string bytes;
        if (!readWholeFile(path, bytes)) return false;
        size_t start = 0;
        while (start < bytes.size()) {
            size_t end = bytes.find('\n', start);
            if (end == std::string::npos) end = bytes.size();
            lines.push_back(bytes.substr(start, end - start));
            start = end + 1;
        }
        return true;
    }

    // Ends each line with a newline, so a last line that had none gains one on the next write.
    std::string text() const {
        std::string out;
        for (const auto& l : lines)
            out += l + "\n";
        return out;
    }

    // Text after the closing bracket is ignored: "[ Main ] x" gives "Main".
    static bool sectionName(const std::string& line, std::string* name) {
        const std::string t = trim(line);
        if (t.size() < 2 || t[0] != '[') return false;
        const size_t close = t.find(']');
        if (close == std::string::npos) return false;
        *name = trim(t.substr(1, close - 1));
        return true;
    }

    static bool keyValue(const std::string& line, std::string* key, std::string* value) {
        const std::string t = trim(line);
        if (t.empty() || t[0] == ';') return false;
        // Splits at the first equals sign, so a value may hold more of them: "path = a=b" gives
        // "path" and "a=b".
        const size_t eq = t.find('=');
        if (eq == std::string::npos) return false;
        *key = trim(t.substr(0, eq));
        *value = trim(t.substr(eq + 1));
        return true;
    }

    // The lines of a section: [begin, end) after its header; begin is npos
    // when the section is absent.
    void sectionRange(const char* section, size_t* header, size_t* end) const {
        *header = std::string::npos;
        std::string name;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (!sectionName(lines[i], &name)) continue;
            // Once the section is found, the next header of whatever name ends it. Of two sections
            // with the same name the first is used.
            if (*header != std::string::npos) {
                *end = i;
                return;
            }
            if (same(name, section)) *header = i;
        }
        *end = lines.size();
    }

    std::vector<std::string> sections() const {
        std::vector<std::string> out;
        std::string name;
        for (const auto& l : lines)
            if (sectionName(l, &name)) out.push_back(name);
        return out;
    }
};

// Copies text into a caller's buffer: truncated to fit, always terminated.
DWORD copyOut(const std::string& text, char* buffer, DWORD size) {
    if (!buffer || size == 0) return 0;
    // One byte is kept for the terminator, which the result does not count: "hello" into 4 bytes
    // gives "hel" and returns 3.
    const DWORD n = static_cast<DWORD>(std::min<size_t>(text.size(), size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return n;
}

// A list of names, each terminated, the list ended by an empty name.
DWORD copyList(const std::vector<std::string>& names, char* buffer, DWORD size) {
    if (!buffer || size < 2) {
        if (buffer && size) buffer[0] = 0;
        return 0;
    }
    DWORD at = 0;
    for (const auto& n : names) {
        // The 2 stands for this name's terminator and the one that ends the list. With "ab" and
        // "cde" in 6 bytes, "ab" leaves at = 3 and 3 + 3 + 2 is too much, so room is 1: the buffer
        // holds "ab", "c" and the closing terminator, and the result is 4.
        if (at + n.size() + 2 > size) {
            // Cut short: as much of this name as fits before the two closing
            // terminators in the last bytes (none when the names before it
            // filled all but the last byte).
            const DWORD room = at + 2 <= size ? size - 2 - at : 0;
            std::memcpy(buffer + at, n.data(), room);
            buffer[size - 2] = 0;
            buffer[size - 1] = 0;
            return size - 2;
        }
        std::memcpy(buffer + at, n.data(), n.size());
        at += static_cast<DWORD>(n.size());
        buffer[at++] = 0;
    }
    // An empty list is a single terminator and returns 0; "ab" and "c" return 5, counting each
    // name's own terminator but not this last one.
    buffer[at] = 0;
    return at;
}

// Takes off one matching pair of quotes; a lone or mismatched quote stays. Since trimming is done
// earlier, quotes are the way to keep blanks at the ends of a value.
std::string unquote(const std::string& v) {
    if (v.size() >= 2 &&
        ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
        return v.substr(1, v.size() - 2);
    return v;
}

} // namespace
} // namespace qlowin

using namespace qlowin;

extern "C" DWORD GetPrivateProfileStringA(const char* section, const char* key,
                                          const char* defaultValue, char* buffer, DWORD size,
                                          const char* file) {
    IniFile ini;
    // The result is not needed: a missing file leaves no lines, and the lookup falls through to
    // the default.
    ini.load(resolve(file));
    // A null section asks for the section names, a null key for the key names of one section.
    if (!section) return copyList(ini.sections(), buffer, size);
    size_t header, end;
    ini.sectionRange(section, &header, &end);
    std::vector<std::string> keys;
    if (header != std::string::npos) {
        std::string k, v;
        for (size_t i = header + 1; i < end; ++i) {
            // Comments, blank lines and lines without an equals sign are passed over. The first
            // matching key answers, even when its value is empty; the default is for an absent
            // key.
            if (!IniFile::keyValue(ini.lines[i], &k, &v)) continue;
            if (!key)
                keys.push_back(k);
            else if (same(k, key))
                return copyOut(unquote(v), buffer, size);
        }
    }
    if (!key) return copyList(keys, buffer, size);
    return copyOut(trim(defaultValue ? defaultValue : ""), buffer, size);
}

// An absent or empty value, or one that does not start with a number, gives the default. Digits
// are read up to the first other character, so "12abc" gives 12, and "-1" comes back as
// 0xFFFFFFFF.
extern "C" UINT GetPrivateProfileIntA(const char* section, const char* key, INT defaultValue,
                                      const char* file) {
    char buf[64];
    if (!section || !key || GetPrivateProfileStringA(section, key, "", buf, sizeof buf, file) == 0)
        return static_cast<UINT>(defaultValue);
    char* end = nullptr;
    const long v = std::strtol(buf, &end, 10);
    if (end == buf) return static_cast<UINT>(defaultValue);
    return static_cast<UINT>(v);
}

extern "C" BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                           const char* file) {
    if (!section) return FALSE;
    const std::string path = resolve(file);
    // Taken before the file is read and held until it is rewritten; otherwise a change made by
    // another process in between would be lost.
    const SettingsLock lock(path);
    IniFile ini;
    ini.load(path);
    size_t header, end;
    ini.sectionRange(section, &header, &end);
    auto& lines = ini.lines;
    if (!key) {
        // Without a key the whole section goes.
        if (header == std::string::npos) return TRUE;
        // Removes the header and everything up to the next header, comments and blank lines
        // included.
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(header),
                    lines.begin() + static_cast<std::ptrdiff_t>(end));
    } else {
        size_t found = std::string::npos;
        if (header != std::string::npos) {
            std::string k, v;
            for (size_t i = header + 1; i < end; ++i)
                if (IniFile::keyValue(lines[i], &k, &v) && same(k, key)) {
                    found = i;
                    break;
                }
        }
        const std::string line = std::string(key) + "=" + (value ? value : "");
        if (!value) {
            // Deleting a key that is not there succeeds without rewriting the file.
            if (found == std::string::npos) return TRUE;
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(found));
        } else if (found != std::string::npos) {
            // The whole line is replaced, so the key takes the caller's spelling and the old
            // spacing goes.
            lines[found] = line;
        } else if (header != std::string::npos) {
            // After the section's last non-blank line.
            size_t at = end;
            // Steps back over trailing blank lines so that the gap before the next section stays
            // below the new key. It stops right after the header when the section is empty.
            while (at > header + 1 && trim(lines[at - 1]).empty())
                --at;
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), line);
        } else {
            // Puts one blank line between the old contents and the new section, unless there is
            // one already or the file is empty.
            if (!lines.empty() && !trim(lines.back()).empty()) lines.push_back("");
            lines.push_back("[" + std::string(section) + "]");
            lines.push_back(line);
        }
    }
    return writeFileAtomically(path, ini.text()) ? TRUE : FALSE;
}

extern "C" DWORD GetProfileStringA(const char* section, const char* key, const char* defaultValue,
                                   char* buffer, DWORD size) {
    // A null file makes resolve choose the main profile.
    return GetPrivateProfileStringA(section, key, defaultValue, buffer, size, nullptr);
}

extern "C" UINT GetProfileIntA(const char* section, const char* key, INT defaultValue) {
    return GetPrivateProfileIntA(section, key, defaultValue, nullptr);
}

extern "C" BOOL WriteProfileStringA(const char* section, const char* key, const char* value) {
    return WritePrivateProfileStringA(section, key, value, nullptr);
}
