// The byte search with SSE2, sixteen bytes at a time: four blocks judged
// together, then single blocks, then a last block that ends with the
// text (overlapping the one before), so that no load leaves it.
#include <emmintrin.h>

#include "platform/bytes.h"

namespace kv {

__attribute__((target("sse2"))) static inline unsigned hits(const char *p, __m128i k)
{
	__m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
	return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, k)));
}

__attribute__((target("sse2"))) const char *findbyte_sse2(const char *s, char c, size_t n)
{
	if (n < 16) {
		for (size_t i = 0; i < n; i++)
			if (s[i] == c)
				return s + i;
		return nullptr;
	}
	const __m128i k = _mm_set1_epi8(c);
	size_t i = 0;
	for (; i + 64 <= n; i += 64) {
		__m128i a = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i)), k);
		__m128i b = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i + 16)), k);
		__m128i d = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i + 32)), k);
		__m128i e = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i + 48)), k);
		if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(d, e))) != 0)
			break;
	}
	for (; i + 16 <= n; i += 16)
		if (unsigned m = hits(s + i, k))
			return s + i + __builtin_ctz(m);
	if (i < n) {
		// The last block ends at the text's end; its first bytes were
		// judged already.
		unsigned m = hits(s + n - 16, k) >> (i - (n - 16));
		if (m)
			return s + i + __builtin_ctz(m);
	}
	return nullptr;
}

}  // namespace kv
