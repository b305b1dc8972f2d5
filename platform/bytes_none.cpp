// Processors without vector code here: the lines a dropped event passes
// over are found a line at a time.
#include "platform/bytes.h"

namespace kv {

const char *pastlines(const char *s, size_t n) { return pastlines_bytes(s, n); }

PastLines pastlines_by(int) { return nullptr; }

}  // namespace kv
