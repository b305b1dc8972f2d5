// The searches and copies the hot loops make. For a byte: the runtime's
// memchr, or our own where the runtime's is slow (CMake sets
// KV_OWN_FINDBYTE; Windows' msvcrt scans a byte at a time). For the
// line feeds of a window in turn: masks of 64 bytes with SSE2, the byte
// search elsewhere. For the end of the lines a dropped event goes past:
// one source per processor family (bytes_*.cpp, chosen by CMake). The
// copy of a line: the runtime's memcpy, or our own where a call of it
// for a few bytes is slow (CMake sets KV_OWN_COPY; Wine's msvcrt moves
// the ends of every copy with string instructions).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kv {

// The first c in s[0..n), or null; SSE2, reading no byte outside s[0..n).
const char *findbyte_sse2(const char *s, char c, size_t n);

inline const char *findbyte(const char *s, char c, size_t n)
{
#if defined(KV_OWN_FINDBYTE)
	return findbyte_sse2(s, c, n);
#else
	return static_cast<const char *>(memchr(s, c, n));
#endif
}

inline char *findbyte(char *s, char c, size_t n)
{
	return const_cast<char *>(findbyte(static_cast<const char *>(s), c, n));
}

// The line feeds of a text found in turn. With SSE2, by the mask of the
// line feeds of the 64 bytes the last one was found in, so that a short
// line costs a shift, not a call of the byte search.
class LineFeeds {
public:
	// The first line feed in [s, e), or null. Between two calls the
	// bytes up to e stay as they were, and s does not go back, unless
	// forget() is called between them.
	const char *next(const char *s, const char *e)
	{
#if defined(__SSE2__)
		uintptr_t p = reinterpret_cast<uintptr_t>(s);
		if (!have || p - at >= 64) {
			if (e - s < 64)
				return findbyte(s, '\n', static_cast<size_t>(e - s));
			at = p;
			mask = lfmask(s);
			have = true;
		}
		uint64_t m = mask >> (p - at);
		while (m == 0) {
			at += 64;
			p = at;
			const char *b = reinterpret_cast<const char *>(at);
			if (e - b < 64) {
				have = false;
				return findbyte(b, '\n', static_cast<size_t>(e - b));
			}
			m = mask = lfmask(b);
		}
		return reinterpret_cast<const char *>(p + static_cast<uintptr_t>(__builtin_ctzll(m)));
#else
		return findbyte(s, '\n', static_cast<size_t>(e - s));
#endif
	}
	char *next(char *s, const char *e) { return const_cast<char *>(next(static_cast<const char *>(s), e)); }
	void forget() { have = false; }

private:
#if defined(__SSE2__)
	static uint64_t lfmask(const char *p)
	{
		const __m128i k = _mm_set1_epi8('\n');
		auto m = [&](int i) {
			__m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
			return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, k))));
		};
		return m(0) | m(16) << 16 | m(32) << 32 | m(48) << 48;
	}
#endif
	uintptr_t at = 0;    // the 64 bytes mask is of
	uint64_t mask = 0;
	bool have = false;
};

// Our own copy of n bytes from s to d, which do not overlap: 16 bytes
// at a time, the last 16 ending with the copy; fewer than 16 are a first
// and a last 8, 4 or 1, which overlap.
inline void copybytes_own(char *d, const char *s, size_t n)
{
	if (n >= 16) {
		for (size_t i = 0; i + 16 < n; i += 16)
			memcpy(d + i, s + i, 16);
		memcpy(d + n - 16, s + n - 16, 16);
	} else if (n >= 8) {
		memcpy(d, s, 8);
		memcpy(d + n - 8, s + n - 8, 8);
	} else if (n >= 4) {
		memcpy(d, s, 4);
		memcpy(d + n - 4, s + n - 4, 4);
	} else if (n > 0) {
		d[0] = s[0];
		d[n / 2] = s[n / 2];
		d[n - 1] = s[n - 1];
	}
}

// Copies n bytes from s to d, which do not overlap.
inline void copybytes(char *d, const char *s, size_t n)
{
#if defined(KV_OWN_COPY)
	copybytes_own(d, s, n);
#else
	memcpy(d, s, n);
#endif
}

// Goes past the lines from s, which starts a line, that a dropped event
// passes over unread: each ends with a line feed within s[0..n) and is
// not empty (a line feed, or CR LF, at its start). Returns the start of
// the first line that is not such a line; the reader takes that one as
// usual.
const char *pastlines(const char *s, size_t n);
// The same search by vectors of so many bits (128, 256) where this
// processor has them, for the tests to run each; null where not.
using PastLines = const char *(*)(const char *, size_t);
PastLines pastlines_by(int bits);

// Whether the line at l, before e, is where such a search stops: an
// empty one, or one that begins with a CR the bytes end after.
inline bool stopsat(const char *l, const char *e)
{
	return l[0] == '\n' || (l[0] == '\r' && (e - l < 2 || l[1] == '\n'));
}

// The same search, a line at a time: for processors without a version
// of their own, and for the last bytes of one.
inline const char *pastlines_bytes(const char *s, size_t n)
{
	const char *e = s + n;
	while (s < e) {
		if (stopsat(s, e))
			return s;
		const char *lf = findbyte(s, '\n', static_cast<size_t>(e - s));
		if (!lf)
			return s;
		s = lf + 1;
	}
	return s;
}

}  // namespace kv
