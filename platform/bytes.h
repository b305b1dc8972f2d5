// The searches and copies the hot loops make. For a byte: the runtime's
// memchr, or our own where the runtime's is slow (CMake sets
// KV_OWN_FINDBYTE; Windows' msvcrt scans a byte at a time). For the end
// of the lines a dropped event goes past: one source per processor
// family (bytes_*.cpp, chosen by CMake). The copy of a line: the
// runtime's memcpy, or our own where a call of it for a few bytes is slow
// (CMake sets KV_OWN_COPY; Wine's msvcrt moves the ends of every copy
// with string instructions).
#pragma once
#include <cstddef>
#include <cstring>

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
