// The search's SIMD scans on x86, chosen by what the processor has:
// AVX2's 32 places at a time, else SSSE3's 16 (teddy_avx2.cpp and
// teddy_ssse3.cpp, each compiled for its instructions).
#include "filter/teddy.h"

namespace kv {

Teddy::Scan Teddy::simd(Kind k)
{
	__builtin_cpu_init();
	if (k == v256 && __builtin_cpu_supports("avx2"))
		return scan256;
	if (k == v128 && __builtin_cpu_supports("ssse3"))
		return scan128;
	return nullptr;
}

}  // namespace kv
