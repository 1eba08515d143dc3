// The engine is built for processors that have SSE4.1 (the x86-64-v2 level),
// so that rounding in the triangle filler is one instruction. This file alone
// is built for the plain x86-64 level: its check runs when the library is
// loaded, before any other code of the library, and stops the process with a
// clear message on a processor without SSE4.1.
#include <cstdio>
#include <cstdlib>

namespace {

#if defined(__x86_64__) && defined(RWL_NEEDS_SSE41)
__attribute__((constructor(101))) void checkProcessor() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("sse4.1")) return;
    std::fputs("rwl20: this processor lacks SSE4.1; the real-time engine needs an x86-64-v2 "
               "processor (SSE4.1 and SSE4.2)\n",
               stderr);
    std::_Exit(1);
}
#endif

} // namespace
