#include "filter/match.h"

#include <bit>
#include <cstring>

namespace kv {

static unsigned byte(char c) { return static_cast<unsigned char>(c); }

// The table bits of the strings of the lists in want.
static uint32_t listbits(unsigned want)
{
	return (want & 1 ? 0x0000ffffu : 0) | (want & 2 ? 0xffff0000u : 0);
}

Matcher::Matcher(const StringList &a, const StringList &b)
    : list{&a, &b}
{
	for (unsigned l = 0; l < 2; l++) {
		for (int i = 0; i < list[l]->count; i++) {
			size_t m = list[l]->len[i];
			const char *s = list[l]->str[i];
			unsigned k = l * maxstrs + static_cast<unsigned>(i);
			uint32_t bit = uint32_t{1} << k;
			if (m == 0) {
				all |= 1u << l;
			} else if (m == 1) {
				one[byte(s[0])] |= bit;
				for (unsigned y = 0; y < 256; y++)
					pair[byte(s[0]) << 8 | y] |= bit;
			} else {
				pair[byte(s[0]) << 8 | byte(s[1])] |= bit;
				size_t r = m - 2 < 8 ? m - 2 : 8;
				unsigned char c[8] = {}, mk[8] = {};
				memcpy(c, s + 2, r);
				memset(mk, 0xff, r);
				memcpy(&next8[k], c, 8);
				memcpy(&mask8[k], mk, 8);
			}
		}
	}
}

// Checks the strings in bits at t, which has rest bytes; a string found
// adds its list to found and takes the list's strings out of active.
// True when no string is left to look for.
bool Matcher::check(uint32_t &active, uint32_t bits, const char *t, size_t rest,
                    unsigned &found) const
{
	uint64_t x = 0;
	bool have8 = rest >= 10;
	if (have8)
		memcpy(&x, t + 2, 8);
	while (bits != 0) {
		unsigned k = static_cast<unsigned>(std::countr_zero(bits));
		bits &= bits - 1;
		unsigned l = k / maxstrs;
		size_t m = list[l]->len[k % maxstrs];
		if (m > rest)
			continue;
		if (m > 2 && ((have8 && (x & mask8[k]) != next8[k]) ||
		              memcmp(t + 2, list[l]->str[k % maxstrs] + 2, m - 2) != 0))
			continue;
		found |= 1u << l;
		active &= ~listbits(1u << l);
		bits &= active;
	}
	return active == 0;
}

unsigned Matcher::find(const char *t, size_t n, unsigned want) const
{
	unsigned found = all & want;
	uint32_t active = listbits(want & ~found);
	// With a string or two, memchr on the first byte is faster.
	int strs = (active & 0xffffu ? list[0]->count : 0) + (active >> 16 ? list[1]->count : 0);
	if (strs <= 2) {
		for (unsigned l = 0; l < 2; l++)
			if ((active & listbits(1u << l)) && list[l]->any(t, n))
				found |= 1u << l;
		return found;
	}
	if (active == 0 || n == 0)
		return found;
	size_t i = 0;
	// Eight places at a time: most have no string starting there, and
	// one test settles all eight.
	for (; i + 9 <= n; i += 8) {
		uint32_t any8 = 0;
		for (size_t j = i; j < i + 8; j++)
			any8 |= pair[byte(t[j]) << 8 | byte(t[j + 1])];
		if ((any8 & active) == 0)
			continue;
		for (size_t j = i; j < i + 8; j++) {
			uint32_t bits = pair[byte(t[j]) << 8 | byte(t[j + 1])] & active;
			if (bits != 0 && check(active, bits, t + j, n - j, found))
				return found;
		}
	}
	for (; i + 1 < n; i++) {
		uint32_t bits = pair[byte(t[i]) << 8 | byte(t[i + 1])] & active;
		if (bits != 0 && check(active, bits, t + i, n - i, found))
			return found;
	}
	uint32_t last = one[byte(t[n - 1])] & active;
	for (unsigned l = 0; l < 2; l++)
		if (last & listbits(1u << l))
			found |= 1u << l;
	return found;
}

}  // namespace kv
