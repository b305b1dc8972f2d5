// The search's scan with SSSE3: pshufb looks up sixteen table bytes by
// sixteen indices.
#include <immintrin.h>

#include "filter/teddy_loop.h"

namespace kv {

namespace {

struct Ssse3 {
	static constexpr size_t lanes = 16;
	using V = __m128i;
	struct Table {
		V lo, hi;
	};
	static V load(const char *p) { return _mm_loadu_si128(reinterpret_cast<const V *>(p)); }
	static Table table(const uint8_t *lo, const uint8_t *hi)
	{
		return {_mm_load_si128(reinterpret_cast<const V *>(lo)),
		        _mm_load_si128(reinterpret_cast<const V *>(hi))};
	}
	static V match(const Table &t, V v)
	{
		const V nib = _mm_set1_epi8(15);
		return _mm_and_si128(_mm_shuffle_epi8(t.lo, _mm_and_si128(v, nib)),
		                     _mm_shuffle_epi8(t.hi, _mm_and_si128(_mm_srli_epi16(v, 4), nib)));
	}
	static V both(V a, V b) { return _mm_and_si128(a, b); }
	static V either(V a, V b) { return _mm_or_si128(a, b); }
	static uint32_t nonzero(V v)
	{
		return ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128()))) &
		       0xffff;
	}
	static void store(uint8_t *b, V v) { _mm_store_si128(reinterpret_cast<V *>(b), v); }
};

}  // namespace

size_t Teddy::scan128(const Teddy &td, const char *t, size_t n, size_t from, unsigned want,
                      unsigned &found)
{
	return teddyloop<Ssse3>(td, t, n, from, want, found);
}

}  // namespace kv
