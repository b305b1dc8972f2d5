// Copies into memory that another thread reads next. One source per
// processor family implements these (streamcopy_*.cpp, chosen by CMake).
#pragma once
#include <cstddef>

namespace kv {

// Copies n bytes from s to d with stores that go around the cache where
// the processor has them: plain stores would first fetch every line of d
// back from the cache of the thread that read it last.
void streamcopy(char *d, const char *s, size_t n);
// Makes the copies before seen by other threads ahead of what follows.
void streamed();

}  // namespace kv
