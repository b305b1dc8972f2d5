// The searches on x86. The byte search goes sixteen bytes at a time
// (SSE2): four blocks judged together, then single blocks, then a last
// block that ends with the text (overlapping the one before), so that no
// load leaves it. The search for the lines a dropped event passes over
// goes 64 bytes at a time (AVX2 where the processor has it, else SSE2),
// looking for a line feed that a line feed or a CR follows.
#include <emmintrin.h>
#include <immintrin.h>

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

// The same with AVX2, 32 bytes at a time. Reads p[0..33).
__attribute__((target("avx2"))) static inline __m256i starts256(const char *p)
{
	const __m256i kl = _mm256_set1_epi8('\n'), kc = _mm256_set1_epi8('\r');
	__m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
	__m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 1));
	return _mm256_and_si256(_mm256_cmpeq_epi8(v, kl),
	                        _mm256_or_si256(_mm256_cmpeq_epi8(w, kl), _mm256_cmpeq_epi8(w, kc)));
}

// The line feeds of the 64 bytes at p where an empty line may start, as
// a mask, by each kind of vector.
__attribute__((target("sse2"))) static inline uint64_t starts128(const char *p)
{
	__m128i v[4] = {starts(p), starts(p + 16), starts(p + 32), starts(p + 48)};
	if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(v[0], v[1]), _mm_or_si128(v[2], v[3]))) == 0)
		return 0;
	uint64_t m = 0;
	for (int k = 0; k < 4; k++)
		m |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v[k]))) << (16 * k);
	return m;
}

__attribute__((target("avx2"))) static inline uint64_t starts256x2(const char *p)
{
	return static_cast<uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(starts256(p)))) |
	       static_cast<uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(starts256(p + 32)))) << 32;
}

// The search, 64 bytes at a time by Starts: most blocks hold no line
// feed followed by a line feed or a CR; in the few that do, each such
// line feed is looked at.
template <uint64_t (*Starts)(const char *)>
__attribute__((always_inline)) static inline const char *pastblocks(const char *s, size_t n)
{
	const char *e = s + n;
	if (n > 0 && stopsat(s, e))
		return s;
	size_t i = 0;
	for (; i + 65 <= n; i += 64) {
		for (uint64_t b = Starts(s + i); b != 0; b &= b - 1) {
			const char *l = s + i + __builtin_ctzll(b) + 1;
			if (stopsat(l, e))
				return l;
		}
	}
	// The last bytes go a line at a time, from the start of the line the
	// search is in.
	const char *line = s + i;
	while (line > s && line[-1] != '\n')
		line--;
	return pastlines_bytes(line, static_cast<size_t>(e - line));
}

__attribute__((target("sse2"))) static const char *pastlines128(const char *s, size_t n)
{
	return pastblocks<starts128>(s, n);
}

__attribute__((target("avx2"))) static const char *pastlines256(const char *s, size_t n)
{
	return pastblocks<starts256x2>(s, n);
}

PastLines pastlines_by(int bits)
{
	__builtin_cpu_init();
	if (bits == 256)
		return __builtin_cpu_supports("avx2") ? pastlines256 : nullptr;
	return bits == 128 ? pastlines128 : nullptr;
}

const char *pastlines(const char *s, size_t n)
{
	static const PastLines best = [] {
		PastLines f = pastlines_by(256);
		return f ? f : pastlines128;
	}();
	return best(s, n);
}

}  // namespace kv
