// Version records of the renderer's modules, read by the scene packet writer.
#pragma once

#include <cstdint>

struct ModuleVersion {
    int16_t major;
    int16_t minor;
    int16_t patch;
    char date[9];
    char text[128];
};

// The record of a module by its name ("ZbSystem", "ZbStub", "ZbTable",
// "ZbCommon", "ZbTbXFmt", "ZbTbXInt", "ZbScanLn", "ZbRender", "ZbLnDraw"),
// or null for any other name.
const ModuleVersion* moduleVersion(const char* module);
