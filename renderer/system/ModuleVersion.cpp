// The version table of the renderer's modules.
#include "renderer/system/ModuleVersion.h"

#include <cstring>

namespace {

// One module and its version.
struct NamedVersion {
    // Compared with strcmp in moduleVersion, so upper and lower case differ.
    const char* module;
    ModuleVersion version;
};

// Stubbed modules carry -1 in all three numbers. Their date, "00/00/00", is 8 characters, which
// with the terminator fills date[9] exactly.
const NamedVersion kVersions[] = {
    {"ZbSystem", {2, 7, 3, "", ""}},
    {"ZbStub", {2, 7, 3, "", ""}},
    {"ZbTable", {2, 7, 3, "", ""}},
    {"ZbCommon", {2, 7, 3, "", ""}},
    {"ZbTbXFmt", {-1, -1, -1, "00/00/00", "Stubbed Out"}},
    {"ZbTbXInt", {-1, -1, -1, "00/00/00", "Stubbed Out"}},
    {"ZbScanLn", {-1, -1, -1, "00/00/00", "Stubbed Out"}},
    {"ZbRender", {-1, -1, -1, "00/00/00", "Stubbed Out"}},
    {"ZbLnDraw", {-1, -1, -1, "00/00/00", "Stubbed Out"}},
};

} // namespace

const ModuleVersion* moduleVersion(const char* module) {
    // Tested first because strcmp needs two real strings.
    if (module == nullptr) return nullptr;
    for (const NamedVersion& entry : kVersions) {
        // The answer points into the constant table, so it stays valid and must not be freed.
        if (std::strcmp(entry.module, module) == 0) return &entry.version;
    }
    return nullptr;
}
