#include "filter/match.h"

#include <bit>
#include <cstring>

namespace kv {

static unsigned byte(char c) { return static_cast<unsigned char>(c); }

Matcher::Matcher(const StringList &l) : list(l)
{
	// With a string or two, memchr on the first byte is faster.
	scan = l.count > 2;
	for (int i = 0; i < l.count; i++) {
		size_t m = l.len[i];
		const char *s = l.str[i];
		uint16_t bit = static_cast<uint16_t>(1u << i);
		if (m == 0) {
			all = true;
		} else if (m == 1) {
			one[byte(s[0])] = true;
			for (unsigned b = 0; b < 256; b++)
				pair[byte(s[0]) << 8 | b] |= bit;
		} else {
			pair[byte(s[0]) << 8 | byte(s[1])] |= bit;
			size_t k = m - 2 < 8 ? m - 2 : 8;
			unsigned char b[8] = {}, mk[8] = {};
			memcpy(b, s + 2, k);
			memset(mk, 0xff, k);
			memcpy(&next8[i], b, 8);
			memcpy(&mask8[i], mk, 8);
		}
	}
}

// Whether one of the strings in bits starts at t, which has rest bytes.
bool Matcher::check(unsigned bits, const char *t, size_t rest) const
{
	uint64_t x = 0;
	bool have8 = rest >= 10;
	if (have8)
		memcpy(&x, t + 2, 8);
	do {
		int s = std::countr_zero(bits);
		bits &= bits - 1;
		size_t m = list.len[s];
		if (m <= 2) {
			if (m <= rest)
				return true;
			continue;
		}
		if (m > rest)
			continue;
		if (have8 && (x & mask8[s]) != next8[s])
			continue;
		if (memcmp(t + 2, list.str[s] + 2, m - 2) == 0)
			return true;
	} while (bits != 0);
	return false;
}

bool Matcher::any(const char *t, size_t n) const
{
	if (all)
		return true;
	if (!scan)
		return list.any(t, n);
	if (n == 0)
		return false;
	for (size_t i = 0; i + 1 < n; i++) {
		unsigned bits = pair[byte(t[i]) << 8 | byte(t[i + 1])];
		if (bits != 0 && check(bits, t + i, n - i))
			return true;
	}
	return one[byte(t[n - 1])];
}

}  // namespace kv
