// What the threads need of the processor: copies into memory another
// thread reads next, and a pause in a spin loop. One source per
// processor family implements these (cpu_*.cpp, chosen by CMake).
#pragma once
#include <cstddef>

namespace kv {

// Copies n bytes from s to d with stores that go around the cache where
// the processor has them: plain stores would first fetch every line of d
// back from the cache of the thread that read it last.
void streamcopy(char *d, const char *s, size_t n);
// Makes the copies before seen by other threads ahead of what follows.
void streamed();
// A short pause in a loop that waits for another thread.
void relax();

}  // namespace kv
