// Reading an instance's description lists from the application. Each list
// has its own three callbacks in the renderer record (begin, next, end of
// batch); each is called with the renderer's application pointer and the
// instance's application object, and next and end also with a batch record.
// Answers: 0 go on (next: a batch was delivered), 1 nothing (more), -1 abort.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct InstMarker;
struct Renderer;

// One batch of descriptions: next fills it, end of batch gets it back. The
// texts stay the application's (the renderer copies them); the group starts
// are entry numbers within the batch.
struct AppDescBatch {
    const char* const* texts;
    int32_t count;
    const int16_t* groupStarts;
    int32_t groupCount;
};

// Growth step of the collected text and group-start arrays.
constexpr int32_t APP_LIST_GROWTH = 32;

// Replace the instance's surface list (getAttrs) or light description list
// (getLights; with renderer flag 0x4 its render-time light list is rebuilt
// too) by what the application delivers. 0 also when begin answers 1, which
// leaves the lists alone; TERMINATE on an abort, NO_MEMORY on exhaustion and
// INVALID_ARGUMENT for a malformed batch, all three keeping the old list.
ZvStatus getAttrs(Renderer* renderer, InstMarker* instance);
ZvStatus getLights(Renderer* renderer, InstMarker* instance);
