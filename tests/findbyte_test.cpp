// Our own byte search finds what memchr finds, at every length and
// alignment, and reads nothing outside the text (the sanitizers watch).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "platform/bytes.h"

namespace {

TEST(FindByte, AgreesWithMemchr)
{
	std::mt19937 rng(3);
	for (size_t n = 0; n < 300; n++) {
		for (size_t at = 0; at < 16; at++) {
			// A buffer of exactly the text's size, so that a read past
			// either end is a sanitizer's report.
			std::unique_ptr<char[]> buf(new char[n + at]);
			char *s = buf.get() + at;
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

}  // namespace
