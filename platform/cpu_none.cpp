// Processors without code of their own here: a plain copy, whose
// stores the thread hand-over orders, and a pause that yields.
#include <cstring>
#include <thread>

#include "platform/cpu.h"

namespace kv {

void streamcopy(char *d, const char *s, size_t n) { memcpy(d, s, n); }

void streamed() {}

void relax() { std::this_thread::yield(); }

}  // namespace kv
