// The searches with SSE2. The byte search goes sixteen bytes at a time:
// four blocks judged together, then single blocks, then a last block
// that ends with the text (overlapping the one before), so that no load
// leaves it. The search for the lines a dropped event passes over goes
// 64 bytes at a time, as bit masks of their line feeds and CRs.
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

// The line feeds and the CRs among the 64 bytes at p, a bit a byte.
__attribute__((target("sse2"))) static inline void ends64(const char *p, uint64_t &lf, uint64_t &cr)
{
	const __m128i kl = _mm_set1_epi8('\n'), kc = _mm_set1_epi8('\r');
	// Written out: the compiler keeps a loop here, with shifts by a
	// register.
	lf = uint64_t{hits(p, kl)} | uint64_t{hits(p + 16, kl)} << 16 | uint64_t{hits(p + 32, kl)} << 32 |
	     uint64_t{hits(p + 48, kl)} << 48;
	cr = uint64_t{hits(p, kc)} | uint64_t{hits(p + 16, kc)} << 16 | uint64_t{hits(p + 32, kc)} << 32 |
	     uint64_t{hits(p + 48, kc)} << 48;
}

__attribute__((target("sse2"))) const char *pastlines(const char *s, size_t n)
{
	if (n < 128)
		return pastlines_bytes(s, n);
	if (s[0] == '\n' || (s[0] == '\r' && s[1] == '\n'))
		return s;
	// Each block is judged with the first bytes of the next, which tell
	// whether its last line feeds are followed by an empty line.
	size_t line = 0;  // where the line the search is in starts
	uint64_t lf, cr, nlf, ncr;
	ends64(s, lf, cr);
	for (size_t i = 0; i + 128 <= n; i += 64) {
		ends64(s + i + 64, nlf, ncr);
		if (lf != 0) {
			// The line feeds followed by a line feed, or by CR LF.
			uint64_t lf1 = lf >> 1 | nlf << 63, cr1 = cr >> 1 | ncr << 63, lf2 = lf >> 2 | nlf << 62;
			if (uint64_t e = lf & (lf1 | (cr1 & lf2)))
				return s + i + static_cast<size_t>(__builtin_ctzll(e)) + 1;
			line = i + 64 - static_cast<size_t>(__builtin_clzll(lf));
		}
		lf = nlf;
		cr = ncr;
	}
	return pastlines_bytes(s + line, n - line);
}

}  // namespace kv
