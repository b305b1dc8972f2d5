// The prefilter where no SIMD code is built for the processor: never
// ready, so the matcher scans without it.
#include "filter/teddy.h"

namespace kv {

bool Teddy::build(const char *const *, const uint8_t *, int)
{
	scan = nullptr;
	return false;
}

}  // namespace kv
