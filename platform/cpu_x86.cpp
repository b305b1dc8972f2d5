// x86: the streamed copy with SSE2's non-temporal stores, where the
// build has SSE2 (always on x86-64), and the pause instruction.
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/bytes.h"
#include "platform/cpu.h"

namespace kv {

void streamcopy(char *d, const char *s, size_t n)
{
#if defined(__SSE2__)
	size_t head = (16 - reinterpret_cast<uintptr_t>(d) % 16) % 16;
	if (head > n)
		head = n;
	copybytes(d, s, head);
	d += head;
	s += head;
	n -= head;
	for (; n >= 64; d += 64, s += 64, n -= 64) {
		__m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
		__m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 16));
		__m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 32));
		__m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 48));
		_mm_stream_si128(reinterpret_cast<__m128i *>(d), a);
		_mm_stream_si128(reinterpret_cast<__m128i *>(d + 16), b);
		_mm_stream_si128(reinterpret_cast<__m128i *>(d + 32), c);
		_mm_stream_si128(reinterpret_cast<__m128i *>(d + 48), e);
	}
#endif
	copybytes(d, s, n);
}

void streamed()
{
#if defined(__SSE2__)
	_mm_sfence();
#endif
}

void relax() { __builtin_ia32_pause(); }

}  // namespace kv
