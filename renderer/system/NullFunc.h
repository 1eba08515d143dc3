// Default procedures for empty operation slots. Each is a template that takes
// the exact type of the slot it fills, so no slot is ever called through a
// pointer of another type: `slot = nullFuncZero;` deduces the slot's signature.
#pragma once

#include "renderer/system/ZvStatus.h"

// Answers 0 whatever it is given.
template <typename R, typename... Args> R nullFuncZero(Args...) {
    return R(0);
}

// Answers 1: "nothing (more) to deliver" for application callbacks.
template <typename R, typename... Args> R nullFuncOne(Args...) {
    return R(1);
}

// Answers STUBBED_OUT for entry points that this system does not provide.
template <typename R, typename... Args> R nullFuncStubbed(Args...) {
    return R(STUBBED_OUT);
}

// Does nothing.
template <typename... Args> void nullFuncVoid(Args...) {}
