// The search for a byte that the hot loops make: the runtime's memchr,
// or our own where the runtime's is slow (CMake sets KV_OWN_FINDBYTE;
// Windows' msvcrt scans a byte at a time).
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

}  // namespace kv
