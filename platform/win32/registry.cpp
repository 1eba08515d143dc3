// The registry: each hive is one file of keys and values, read afresh for
// every call (another process may have written it) and rewritten
// atomically for every change.
//
// Hive file, little-endian: "QLRG", version 1 (u32), key count (u32); per
// key: path length (u16), path, value count (u32); per value: name length
// (u16), name, type (u32), data length (u32), data.
#include <strings.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/handle_table.h"
#include "platform/win32/layer_files.h"
#include "platform/win32/settings_lock.h"
#include "platform/win32/win32_kernel.h"
#include "platform/win32/win32_registry.h"

// The Win32 code for a corrupt registry database, returned when a hive file does not parse.
#define ERROR_BADDB 1009L

namespace qlowin {
namespace {

// One value of a key. An empty name is the key's default value, and data holds the raw bytes as
// the caller gave them.
struct Value {
    std::string name;
    DWORD type = REG_NONE;
    std::string data;
};

struct Key {
    std::string path; // as first written
    std::vector<Value> values;
};

std::string lower(const std::string& s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return out;
}

// Keys by their lower-case path; "" is the hive's root.
struct Hive {
    std::map<std::string, Key> keys;

    // The pointer leads into the map, so it is good just as long as the hive object and that entry
    // exist.
    Key* find(const std::string& path) {
        auto it = keys.find(lower(path));
        return it == keys.end() ? nullptr : &it->second;
    }
    Key& create(const std::string& path) {
        // Parents exist with their children.
        for (size_t i = 0; i <= path.size(); ++i)
            if (i == path.size() || path[i] == '\\') {
                // Each prefix that ends at a backslash or at the end becomes a key: "A\B" makes
                // "A" and "A\B". An empty path makes the root entry alone.
                const std::string part = path.substr(0, i);
                auto& k = keys[lower(part)];
                // An existing key keeps the spelling it was first given.
                if (k.path.empty()) k.path = part;
            }
        return keys[lower(path)];
    }
};

// Also serves as the test for a predefined root: opened keys give null, and callers branch on
// that.
const char* hiveName(HKEY root) {
    switch (root) {
    case HKEY_CLASSES_ROOT:
        return "HKEY_CLASSES_ROOT";
    case HKEY_CURRENT_USER:
        return "HKEY_CURRENT_USER";
    case HKEY_LOCAL_MACHINE:
        return "HKEY_LOCAL_MACHINE";
    case HKEY_USERS:
        return "HKEY_USERS";
    default:
        return nullptr;
    }
}

// The root must be a predefined one, since hiveName gives null for others. resolveKey ensures this
// for the roots the callers pass.
std::string hivePath(HKEY root) {
    return registryFolder() + "/" + hiveName(root) + ".hive";
}

// Keeps the low 16 bits. A longer length would be cut and the file could not be read back, which
// is why validName checks new key paths and value names first.
void putU16(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void putU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Reads the hive bytes in order. The position does not pass the end, so the subtractions of at_
// from the size cannot wrap. A read that fails returns false and leaves the position where it was.
// The bytes are held by reference and must outlive the reader.
class Reader {
  public:
    explicit Reader(const std::string& bytes) : b_(bytes) {}
    bool u16(uint32_t* v) {
        if (b_.size() - at_ < 2) return false;
        *v = byte(0) | (byte(1) << 8);
        at_ += 2;
        return true;
    }
    bool u32(uint32_t* v) {
        if (b_.size() - at_ < 4) return false;
        *v = byte(0) | (byte(1) << 8) | (byte(2) << 16) | (byte(3) << 24);
        at_ += 4;
        return true;
    }
    bool bytes(uint32_t n, std::string* out) {
        // Compares the length with what is left instead of adding it to the position, so a huge
        // length from a damaged file is refused without overflow.
        if (b_.size() - at_ < n) return false;
        *out = b_.substr(at_, n);
        at_ += n;
        return true;
    }
    bool done() const { return at_ == b_.size(); }

  private:
    // The cast to unsigned char prevents sign extension: a byte of 0xFF must count as 255 and not
    // fill the higher bits.
    uint32_t byte(size_t i) const { return static_cast<unsigned char>(b_[at_ + i]); }
    const std::string& b_;
    size_t at_ = 0;
};

// Loads a hive; a missing file is an empty hive, a damaged one an error.
LONG loadHive(HKEY root, Hive& hive) {
    std::string bytes;
    if (!readWholeFile(hivePath(root), bytes)) return ERROR_SUCCESS;
    Reader r(bytes);
    std::string magic;
    uint32_t version = 0, keyCount = 0;
    // Each read moves the position, so the order of these tests is the order of the fields in the
    // file.
    if (!r.bytes(4, &magic) || magic != "QLRG" || !r.u32(&version) || version != 1 ||
        !r.u32(&keyCount))
        return ERROR_BADDB;
    // The count is not used to reserve memory. If it is larger than the file bears out, a read
    // hits the end and the load stops with ERROR_BADDB.
    for (uint32_t k = 0; k < keyCount; ++k) {
        uint32_t len = 0, valueCount = 0;
        Key key;
        if (!r.u16(&len) || !r.bytes(len, &key.path) || !r.u32(&valueCount)) return ERROR_BADDB;
        for (uint32_t v = 0; v < valueCount; ++v) {
            Value value;
            uint32_t nameLen = 0, dataLen = 0;
            if (!r.u16(&nameLen) || !r.bytes(nameLen, &value.name) || !r.u32(&value.type) ||
                !r.u32(&dataLen) || !r.bytes(dataLen, &value.data))
                return ERROR_BADDB;
            key.values.push_back(std::move(value));
        }
        // Stored under the lower-case path, while key.path keeps the spelling from the file.
        hive.keys[lower(key.path)] = std::move(key);
    }
    // Bytes left over after the last key also count as damage.
    return r.done() ? ERROR_SUCCESS : ERROR_BADDB;
}

// Writes the fields in the order loadHive reads them; a change to one needs the same change to the
// other. A hive without keys is 12 bytes: the magic, the version and a count of 0.
LONG saveHive(HKEY root, const Hive& hive) {
    std::string out = "QLRG";
    putU32(out, 1);
    putU32(out, static_cast<uint32_t>(hive.keys.size()));
    for (const auto& entry : hive.keys) {
        const Key& k = entry.second;
        putU16(out, static_cast<uint32_t>(k.path.size()));
        out += k.path;
        putU32(out, static_cast<uint32_t>(k.values.size()));
        for (const Value& v : k.values) {
            putU16(out, static_cast<uint32_t>(v.name.size()));
            out += v.name;
            putU32(out, v.type);
            putU32(out, static_cast<uint32_t>(v.data.size()));
            out += v.data;
        }
    }
    // Whatever made the write fail, callers see ERROR_ACCESS_DENIED.
    return writeFileAtomically(hivePath(root), out) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// An open key: its hive and path.
struct OpenKey {
    HKEY root;
    std::string path;
};

// Joins a key and a subkey into a hive and a clean path.
bool resolveKey(HKEY key, const char* subKey, OpenKey* out) {
    // A predefined root starts from an empty path, an opened key from its own hive and path.
    // Anything else is not a valid key.
    if (hiveName(key)) {
        out->root = key;
        out->path.clear();
    } else if (auto k = lookup<OpenKey>(key, HandleKind::RegistryKey)) {
        *out = *k;
    } else {
        return false;
    }
    std::string sub = subKey ? subKey : "";
    std::string part;
    for (size_t i = 0; i <= sub.size(); ++i) {
        if (i == sub.size() || sub[i] == '\\') {
            // Empty parts are dropped, so leading, doubled and trailing backslashes vanish: under
            // an open key "A", the subkey "\B\\C\" gives "A\B\C". Lookups depend on this, as the
            // path is the map's key.
            if (!part.empty()) out->path += (out->path.empty() ? "" : "\\") + part;
            part.clear();
        } else {
            part.push_back(sub[i]);
        }
    }
    return true;
}

// The file stores these lengths in 16 bits, so 65535 bytes is the longest that fits.
bool validName(const std::string& s) {
    return s.size() <= 0xFFFF;
}

} // namespace
} // namespace qlowin

using namespace qlowin;

extern "C" LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD, REGSAM, HKEY* result) {
    OpenKey k;
    if (!result || !resolveKey(key, subKey, &k)) return ERROR_INVALID_HANDLE;
    Hive hive;
    // Read without the settings lock: a writer replaces the file by rename, so the reader gets
    // either the old hive or the new one whole.
    const LONG status = loadHive(k.root, hive);
    if (status != ERROR_SUCCESS) return status;
    // The root can be opened even if the hive has no entry for it.
    if (!k.path.empty() && !hive.find(k.path)) return ERROR_FILE_NOT_FOUND;
    *result = issueHandle(HandleKind::RegistryKey, std::make_shared<OpenKey>(k));
    return ERROR_SUCCESS;
}

extern "C" LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD, char*, DWORD, REGSAM, void*,
                                HKEY* result, DWORD* disposition) {
    OpenKey k;
    if (!result || !resolveKey(key, subKey, &k)) return ERROR_INVALID_HANDLE;
    if (!validName(k.path)) return ERROR_INVALID_PARAMETER;
    // Held from the load to the save, so that two processes creating keys at once do not undo each
    // other's work.
    const SettingsLock lock(hivePath(k.root));
    Hive hive;
    LONG status = loadHive(k.root, hive);
    if (status != ERROR_SUCCESS) return status;
    // The root counts as existing, so creating it writes nothing.
    const bool existed = k.path.empty() || hive.find(k.path);
    if (!existed) {
        hive.create(k.path);
        status = saveHive(k.root, hive);
        if (status != ERROR_SUCCESS) return status;
    }
    // The outputs are set after the save has succeeded; a failed create hands out no handle.
    if (disposition) *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    *result = issueHandle(HandleKind::RegistryKey, std::make_shared<OpenKey>(k));
    return ERROR_SUCCESS;
}

extern "C" LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD*, DWORD* type, BYTE* data,
                                 DWORD* dataSize) {
    OpenKey k;
    if (!resolveKey(key, nullptr, &k)) return ERROR_INVALID_HANDLE;
    if (data && !dataSize) return ERROR_INVALID_PARAMETER;
    Hive hive;
    const LONG status = loadHive(k.root, hive);
    if (status != ERROR_SUCCESS) return status;
    // The handle carries just a hive and a path, so the key is looked up again in the freshly
    // loaded hive.
    const Key* found = hive.find(k.path);
    if (!found) return ERROR_FILE_NOT_FOUND;
    const std::string name = valueName ? valueName : "";
    for (const Value& v : found->values) {
        if (strcasecmp(v.name.c_str(), name.c_str()) != 0) continue;
        if (type) *type = v.type;
        const DWORD size = static_cast<DWORD>(v.data.size());
        // With a buffer too small, the data is left alone and the needed size is reported: a
        // 12-byte value and a buffer of 8 set *dataSize to 12. Null data asks for the type and
        // size and succeeds.
        if (data && *dataSize < size) {
            *dataSize = size;
            return ERROR_MORE_DATA;
        }
        if (data) std::memcpy(data, v.data.data(), size);
        if (dataSize) *dataSize = size;
        return ERROR_SUCCESS;
    }
    return ERROR_FILE_NOT_FOUND;
}

extern "C" LONG RegSetValueExA(HKEY key, const char* valueName, DWORD, DWORD type, const BYTE* data,
                               DWORD dataSize) {
    OpenKey k;
    if (!resolveKey(key, nullptr, &k)) return ERROR_INVALID_HANDLE;
    if (!data && dataSize) return ERROR_INVALID_PARAMETER;
    const std::string name = valueName ? valueName : "";
    if (!validName(name)) return ERROR_INVALID_PARAMETER;
    const SettingsLock lock(hivePath(k.root));
    Hive hive;
    LONG status = loadHive(k.root, hive);
    if (status != ERROR_SUCCESS) return status;
    // Makes the entry if the hive has none yet, as happens with the first value set on a root.
    Key& target = hive.create(k.path);
    Value value{name, type, std::string(reinterpret_cast<const char*>(data), dataSize)};
    bool replaced = false;
    for (Value& v : target.values)
        if (strcasecmp(v.name.c_str(), name.c_str()) == 0) {
            // The stored name takes the caller's spelling along with the new type and data.
            v = value;
            replaced = true;
        }
    if (!replaced) target.values.push_back(value);
    return saveHive(k.root, hive);
}

extern "C" LONG RegDeleteValueA(HKEY key, const char* valueName) {
    OpenKey k;
    if (!resolveKey(key, nullptr, &k)) return ERROR_INVALID_HANDLE;
    const SettingsLock lock(hivePath(k.root));
    Hive hive;
    const LONG status = loadHive(k.root, hive);
    if (status != ERROR_SUCCESS) return status;
    Key* found = hive.find(k.path);
    const std::string name = valueName ? valueName : "";
    if (!found) return ERROR_FILE_NOT_FOUND;
    for (auto it = found->values.begin(); it != found->values.end(); ++it)
        if (strcasecmp(it->name.c_str(), name.c_str()) == 0) {
            found->values.erase(it);
            // Returns straight after the erase, which has made the iterator invalid.
            return saveHive(k.root, hive);
        }
    return ERROR_FILE_NOT_FOUND;
}

extern "C" LONG RegCloseKey(HKEY key) {
    // Predefined roots are not in the handle table, so closing one does nothing and succeeds.
    if (hiveName(key)) return ERROR_SUCCESS;
    return releaseHandle(key, HandleKind::RegistryKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
