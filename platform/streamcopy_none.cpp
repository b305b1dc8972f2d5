// The streamed copy where no such stores are built for the processor: a
// plain copy, whose stores the thread hand-over orders.
#include <cstring>

#include "platform/streamcopy.h"

namespace kv {

void streamcopy(char *d, const char *s, size_t n) { memcpy(d, s, n); }

void streamed() {}

}  // namespace kv
