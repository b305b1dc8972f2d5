// The searches with SSE2. The byte search goes sixteen bytes at a time:
// four blocks judged together, then single blocks, then a last block
// that ends with the text (overlapping the one before), so that no load
// leaves it. The search for the lines a dropped event passes over goes
// 64 bytes at a time, looking for a line feed that a line feed or a CR
// follows.
#include <emmintrin.h>

#include <cstdint>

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

// The line feeds among the 16 bytes at p that a line feed or a CR
// follows, as bytes of all ones: where an empty line may start. Reads
// p[0..17).
__attribute__((target("sse2"))) static inline __m128i starts(const char *p)
{
	const __m128i kl = _mm_set1_epi8('\n'), kc = _mm_set1_epi8('\r');
	__m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
	__m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 1));
	return _mm_and_si128(_mm_cmpeq_epi8(v, kl), _mm_or_si128(_mm_cmpeq_epi8(w, kl), _mm_cmpeq_epi8(w, kc)));
}

__attribute__((target("sse2"))) const char *pastlines(const char *s, size_t n)
{
	const char *e = s + n;
	if (n > 0 && stopsat(s, e))
		return s;
	// Most blocks of 64 bytes hold no line feed followed by a line feed
	// or a CR; in the few that do, each such line feed is looked at.
	size_t i = 0;
	for (; i + 65 <= n; i += 64) {
		__m128i m[4] = {starts(s + i), starts(s + i + 16), starts(s + i + 32), starts(s + i + 48)};
		if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(m[0], m[1]), _mm_or_si128(m[2], m[3]))) == 0)
			continue;
		for (int k = 0; k < 4; k++) {
			for (unsigned b = static_cast<unsigned>(_mm_movemask_epi8(m[k])); b != 0; b &= b - 1) {
				const char *l = s + i + 16 * k + __builtin_ctz(b) + 1;
				if (stopsat(l, e))
					return l;
			}
		}
	}
	// The last bytes go a line at a time, from the start of the line the
	// search is in.
	const char *line = s + i;
	while (line > s && line[-1] != '\n')
		line--;
	return pastlines_bytes(line, static_cast<size_t>(e - line));
}

}  // namespace kv
