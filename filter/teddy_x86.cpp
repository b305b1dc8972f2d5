// The prefilter with AVX2, chosen when the processor has it.
#include <immintrin.h>

#include "filter/teddy.h"

namespace kv {

__attribute__((target("avx2"))) static inline uint32_t block_avx2(const Teddy &td, const char *t)
{
	const __m256i nib = _mm256_set1_epi8(0x0f);
	__m256i acc = _mm256_set1_epi8(-1);
	for (int k = 0; k < 3; k++) {
		__m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(t + k));
		__m256i l = _mm256_and_si256(v, nib);
		__m256i h = _mm256_and_si256(_mm256_srli_epi16(v, 4), nib);
		__m256i tl = _mm256_load_si256(reinterpret_cast<const __m256i *>(td.lo[k]));
		__m256i th = _mm256_load_si256(reinterpret_cast<const __m256i *>(td.hi[k]));
		acc = _mm256_and_si256(acc, _mm256_and_si256(_mm256_shuffle_epi8(tl, l),
		                                             _mm256_shuffle_epi8(th, h)));
	}
	__m256i none = _mm256_cmpeq_epi8(acc, _mm256_setzero_si256());
	return ~static_cast<uint32_t>(_mm256_movemask_epi8(none));
}

__attribute__((target("avx2"))) static uint32_t scan_avx2(const Teddy &td, const char *t, size_t n,
                                                          size_t &i)
{
	for (; i + Teddy::width + Teddy::reach <= n; i += Teddy::width)
		if (uint32_t c = block_avx2(td, t + i))
			return c;
	char pad[Teddy::width + Teddy::reach];
	uint32_t mask;
	return Teddy::tail(t, n, i, pad, mask) ? block_avx2(td, pad) & mask : 0;
}

bool Teddy::build(const char *const *strs, const uint8_t *lens, int n)
{
	scan = nullptr;
	__builtin_cpu_init();
	if (!__builtin_cpu_supports("avx2") || !tables(strs, lens, n))
		return false;
	scan = scan_avx2;
	return true;
}

}  // namespace kv
