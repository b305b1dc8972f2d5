// Our own byte search finds what memchr finds, and our own copy copies
// what memcpy copies, at every length and alignment, reading nothing
// outside the text and writing nothing outside the copy.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "guard.h"
#include "platform/bytes.h"

namespace {

TEST(FindByte, AgreesWithMemchr)
{
	std::mt19937 rng(3);
	for (size_t n = 0; n < 300; n++) {
		for (size_t at = 0; at < 16; at++) {
			// The text ends where readable memory does, so that a read
			// past its end faults; one before its start is a sanitizer's
			// report.
			kvtest::GuardBuf buf(n + at);
			char *s = buf.data() + at;
			for (size_t i = 0; i < n; i++)
				s[i] = static_cast<char>('a' + rng() % 3);
			for (char c : {'a', 'c', 'z', '\n'}) {
				const char *want = static_cast<const char *>(memchr(s, c, n));
				ASSERT_EQ(kv::findbyte_sse2(s, c, n), want) << n << " bytes at " << at;
			}
			if (n > 0) {
				s[n - 1] = '\n';
				ASSERT_EQ(kv::findbyte_sse2(s, '\n', n), s + n - 1) << n;
			}
		}
	}
}

TEST(CopyBytes, AgreesWithMemcpy)
{
	std::mt19937 rng(5);
	for (size_t n = 0; n < 300; n++) {
		for (size_t at = 0; at < 16; at++) {
			// Both end where readable memory does; the bytes before the
			// copy stay as they were.
			kvtest::GuardBuf src(n + at), dst(n + at);
			char *s = src.data() + at, *d = dst.data() + at;
			for (size_t i = 0; i < n; i++)
				s[i] = static_cast<char>(rng());
			memset(dst.data(), '#', n + at);
			kv::copybytes_own(d, s, n);
			ASSERT_EQ(memcmp(d, s, n), 0) << n << " bytes at " << at;
			for (size_t i = 0; i < at; i++)
				ASSERT_EQ(dst.data()[i], '#') << n << " bytes at " << at;
		}
	}
}

}  // namespace
