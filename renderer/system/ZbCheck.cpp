// The report of a broken invariant check.
#include "renderer/system/ZbCheck.h"

#include <cstdio>
#include <cstdlib>

// Turns the operands of a failed check into text, held by value in fixed-size records that
// snprintf cuts to fit and terminates, and then prints the report and aborts.
ZbCheckValue zbCheckValue(long long value) {
    ZbCheckValue v;
    std::snprintf(v.text, sizeof v.text, "%lld", value);
    return v;
}

ZbCheckValue zbCheckValue(unsigned long long value) {
    ZbCheckValue v;
    std::snprintf(v.text, sizeof v.text, "%llu", value);
    return v;
}

ZbCheckValue zbCheckValue(double value) {
    ZbCheckValue v;
    // Nine significant digits tell any two different floats apart; doubles that differ further
    // down print alike.
    std::snprintf(v.text, sizeof v.text, "%.9g", value);
    return v;
}

ZbCheckValue zbCheckValue(const void* value) {
    ZbCheckValue v;
    std::snprintf(v.text, sizeof v.text, "%p", value);
    return v;
}

void zbCheckFailed(const char* file, int line, const char* text, const ZbCheckValue* left,
                   const ZbCheckValue* right) {
    if (left != nullptr && right != nullptr)
        std::fprintf(stderr, "%s:%d: check failed: %s (%s vs %s)\n", file, line, text, left->text,
                     right->text);
    else
        std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, text);
    // abort need not flush open streams, so the report is pushed out first.
    std::fflush(stderr);
    std::abort();
}
