// Our own byte search finds what memchr finds, the line feeds found in
// turn are those memchr finds, and our own copy copies what memcpy
// copies, at every length and alignment, reading nothing outside the
// text and writing nothing outside the copy.
#include <gtest/gtest.h>

#include <algorithm>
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

TEST(LineFeeds, FindsWhatMemchrFindsInTurn)
{
	std::mt19937 rng(7);
	for (size_t n = 0; n < 700; n += 1 + n / 8) {
		for (size_t at = 0; at < 16; at += 3) {
			for (int kind = 0; kind < 3; kind++) {
				// Lines short and long, empty ones among them; the search
				// goes on from after each line feed, or now and then jumps
				// ahead, as past a dropped event's lines.
				kvtest::GuardBuf buf(n + at);
				char *s = buf.data() + at, *e = s + n;
				for (size_t i = 0; i < n; i++)
					s[i] = rng() % (kind == 0 ? 3 : kind == 1 ? 40 : 150) == 0 ? '\n' : 'x';
				kv::LineFeeds lfs;
				for (const char *p = s; p <= e;) {
					const char *want = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(e - p)));
					ASSERT_EQ(lfs.next(p, e), want) << n << " bytes at " << at << ", from " << p - s;
					if (!want)
						break;
					p = want + 1;
					if (rng() % 8 == 0)
						p += std::min<ptrdiff_t>(static_cast<ptrdiff_t>(rng() % 100), e - p);
					if (rng() % 16 == 0)
						lfs.forget();
				}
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
