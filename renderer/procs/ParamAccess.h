// Typed access to the current values of parameters and variables, by entry
// index and without checks: procedures know their own tables. One template
// family serves every value shape; the named forms are the ones the built-in
// procedures use.
#pragma once

#include <cstdint>

#include "renderer/procs/Proc.h"
#include "renderer/procs/ProcParam.h"

// Value shapes beyond the scalars.
struct ProcColor {
    float rgba[4];
};
struct ProcColorPair {
    ProcColor color;  // surface colour, alpha as opacity
    ProcColor filter; // colour that light passing through takes on
};
struct ProcWords2 {
    int32_t w[2];
};
struct ProcWords3 {
    int32_t w[3];
};
struct ProcFloats2 {
    float f[2];
};
struct ProcFloats3 {
    float f[3];
};

// Parameters: a copy of the current value, its address (the first of the 32
// elements of a varying type) and a store into element 0.
template <typename T> T paramValue(const Proc* proc, int i) {
    return *static_cast<const T*>(proc->params[i].value->storage);
}
template <typename T> T* paramAddr(const Proc* proc, int i) {
    return static_cast<T*>(proc->params[i].value->storage);
}
template <typename T> void paramStore(Proc* proc, int i, const T& value) {
    *static_cast<T*>(proc->params[i].value->storage) = value;
}

// Variables, the same three.
template <typename T> T varValue(const Proc* proc, int i) {
    return *static_cast<const T*>(proc->vars[i].value->storage);
}
template <typename T> T* varAddr(const Proc* proc, int i) {
    return static_cast<T*>(proc->vars[i].value->storage);
}
template <typename T> void varStore(Proc* proc, int i, const T& value) {
    *static_cast<T*>(proc->vars[i].value->storage) = value;
}

// The named forms.
inline float paramFloat(const Proc* proc, int i) {
    return paramValue<float>(proc, i);
}
inline float* paramFloatAddr(const Proc* proc, int i) {
    return paramAddr<float>(proc, i);
}
inline ProcColorPair paramColorPair(const Proc* proc, int i) {
    return paramValue<ProcColorPair>(proc, i);
}
inline ProcColorPair* paramColorPairAddr(const Proc* proc, int i) {
    return paramAddr<ProcColorPair>(proc, i);
}
inline int16_t paramInt16(const Proc* proc, int i) {
    return paramValue<int16_t>(proc, i);
}
inline void* paramAddress(const Proc* proc, int i) {
    return proc->params[i].value->storage;
}
inline void* varAddress(const Proc* proc, int i) {
    return proc->vars[i].value->storage;
}

// Entry fields.
inline int16_t paramType(const Proc* proc, int i) {
    return proc->params[i].type;
}
inline const char* paramName(const Proc* proc, int i) {
    return proc->params[i].name;
}
inline int16_t paramLinkKind(const Proc* proc, int i) {
    return proc->params[i].linkKind;
}
inline Proc* paramLink(const Proc* proc, int i) {
    return proc->params[i].link;
}
