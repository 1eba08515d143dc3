#pragma once

// The VRML 1.0 vocabulary the object writers draw their keywords from. Node,
// field and enumeration names carry one trailing blank so that writers can
// join them with formats such as "%s %s\n".
constexpr int kVRMLKeywordCount = 122;
extern const char* const VRMLKeywordTable[kVRMLKeywordCount];
