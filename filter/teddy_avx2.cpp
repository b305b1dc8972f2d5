// The search's scan with AVX2: 32 places at a time, vpshufb looking up
// each 128-bit half's bytes in its own copy of the tables.
#include <immintrin.h>

#include "filter/teddy_loop.h"

namespace kv {

namespace {

struct Avx2 {
	static constexpr size_t lanes = 32;
	using V = __m256i;
	struct Table {
		V lo, hi;
	};
	static V load(const char *p) { return _mm256_loadu_si256(reinterpret_cast<const V *>(p)); }
	static Table table(const uint8_t *lo, const uint8_t *hi)
	{
		return {_mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(lo))),
		        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(hi)))};
	}
	static V match(const Table &t, V v)
	{
		const V nib = _mm256_set1_epi8(15);
		return _mm256_and_si256(
		    _mm256_shuffle_epi8(t.lo, _mm256_and_si256(v, nib)),
		    _mm256_shuffle_epi8(t.hi, _mm256_and_si256(_mm256_srli_epi16(v, 4), nib)));
	}
	static V both(V a, V b) { return _mm256_and_si256(a, b); }
	static V either(V a, V b) { return _mm256_or_si256(a, b); }
	static uint32_t nonzero(V v)
	{
		return ~static_cast<uint32_t>(
		    _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_setzero_si256())));
	}
	static void store(uint8_t *b, V v) { _mm256_store_si256(reinterpret_cast<V *>(b), v); }
};

}  // namespace

size_t Teddy::scan256(const Teddy &td, const char *t, size_t n, size_t from, unsigned want,
                      unsigned &found)
{
	return teddyloop<Avx2>(td, t, n, from, want, found);
}

}  // namespace kv
