// Where no SIMD scan is built for the processor: the scalar one alone.
#include "filter/teddy.h"

namespace kv {

Teddy::Scan Teddy::simd(Kind) { return nullptr; }

}  // namespace kv
