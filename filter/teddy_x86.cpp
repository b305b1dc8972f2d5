// The prefilter with AVX2, chosen when the processor has it.
#include <immintrin.h>

#include "filter/teddy.h"

namespace kv {

__attribute__((target("avx2"))) static uint32_t scan_avx2(const Teddy &td, const char *t)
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

bool Teddy::build(const char *const *strs, const uint8_t *lens, int n)
{
	scan = nullptr;
	__builtin_cpu_init();
	if (!__builtin_cpu_supports("avx2"))
		return false;
	for (int i = 0; i < n; i++)
		if (lens[i] < 3)
			return false;
	for (int k = 0; k < 3; k++)
		for (int j = 0; j < 32; j++)
			lo[k][j] = hi[k][j] = 0;
	for (int i = 0; i < n; i++) {
		uint8_t bucket = static_cast<uint8_t>(1u << (i % 8));
		for (int k = 0; k < 3; k++) {
			unsigned c = static_cast<unsigned char>(strs[i][k]);
			lo[k][c & 15] |= bucket;
			lo[k][16 + (c & 15)] |= bucket;
			hi[k][c >> 4] |= bucket;
			hi[k][16 + (c >> 4)] |= bucket;
		}
	}
	scan = scan_avx2;
	return true;
}

}  // namespace kv
