#include "filter/match.h"

#include <bit>
#include <cstring>

namespace kv {

static unsigned byte(char c) { return static_cast<unsigned char>(c); }

// The table bits of the strings of the lists in want.
Matcher::Bits Matcher::bitsof(unsigned want)
{
	constexpr Bits one_list = (Bits{1} << maxstrs) - 1;
	Bits b = 0;
	for (int l = 0; l < nlists; l++)
		if (want & listbit(l))
			b |= one_list << (l * maxstrs);
	return b;
}

Matcher::Matcher(std::array<const StringList *, nlists> lists, Path path)
    : list(lists), pair(new Bits[65536]())
{
	// The strings that are not empty, for the prefilter.
	const char *strs[nstrs];
	uint8_t lens[nstrs];
	int nonempty = 0;
	bool breaks = false;  // a string holds a CR or a line feed
	for (int l = 0; l < nlists; l++) {
		for (int i = 0; i < lst(l).count; i++) {
			size_t m = lst(l).len[i];
			const char *s = lst(l).str[i];
			unsigned k = static_cast<unsigned>(l * maxstrs + i);
			Bits bit = Bits{1} << k;
			if (m > 0) {
				strs[nonempty] = s;
				lens[nonempty++] = static_cast<uint8_t>(m);
			}
			if (memchr(s, '\r', m) || memchr(s, '\n', m))
				breaks = true;
			if (m == 0) {
				all |= listbit(l);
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
	multi = path == best && teddy.build(strs, lens, nonempty) && all == 0 && !breaks;
}

// Checks the strings in bits at t, which has rest bytes; a string found
// adds its list to found and takes the list's strings out of active.
// True when no string is left to look for.
bool Matcher::check(Bits &active, Bits bits, const char *t, size_t rest, unsigned &found) const
{
	uint64_t x = 0;
	bool have8 = rest >= 10;
	if (have8)
		memcpy(&x, t + 2, 8);
	while (bits != 0) {
		unsigned k = static_cast<unsigned>(std::countr_zero(bits));
		bits &= bits - 1;
		int l = static_cast<int>(k / maxstrs);
		size_t m = lst(l).len[k % maxstrs];
		if (m > rest)
			continue;
		if (m > 2 && ((have8 && (x & mask8[k]) != next8[k]) ||
		              memcmp(t + 2, lst(l).str[k % maxstrs] + 2, m - 2) != 0))
			continue;
		found |= listbit(l);
		active &= ~bitsof(listbit(l));
		bits &= active;
	}
	return active == 0;
}

// Checks each candidate of the prefilter, block by block.
size_t Matcher::next(const char *t, size_t n, size_t from, unsigned want, unsigned &lists) const
{
	const Bits want_bits = bitsof(want);
	for (size_t i = from;; i += Teddy::width) {
		uint32_t c = teddy.next(t, n, i);
		if (c == 0)
			return n;
		for (; c != 0; c &= c - 1) {
			size_t j = i + static_cast<size_t>(std::countr_zero(c));
			Bits bits = pair[byte(t[j]) << 8 | byte(t[j + 1])] & want_bits;
			if (bits == 0)
				continue;
			unsigned found = 0;
			Bits active = want_bits;
			check(active, bits, t + j, n - j, found);
			if (found != 0) {
				lists = found;
				return j;
			}
		}
	}
}

unsigned Matcher::find(const char *t, size_t n, unsigned want) const
{
	unsigned found = all & want;
	Bits active = bitsof(want & ~found);
	// With a string or two, memchr on the first byte is faster.
	int strs = 0;
	for (int l = 0; l < nlists; l++)
		if (active & bitsof(listbit(l)))
			strs += lst(l).count;
	if (strs <= 2) {
		for (int l = 0; l < nlists; l++)
			if ((active & bitsof(listbit(l))) && lst(l).any(t, n))
				found |= listbit(l);
		return found;
	}
	if (active == 0 || n == 0)
		return found;
	if (teddy.ready()) {
		unsigned lists;
		for (size_t j = 0; (j = next(t, n, j, want & ~found, lists)) < n; j++) {
			found |= lists;
			if ((want & ~found) == 0)
				break;
		}
		return found;
	}
	size_t i = 0;
	// Eight places at a time: most have no string starting there, and
	// one test settles all eight.
	for (; i + 9 <= n; i += 8) {
		Bits any8 = 0;
		for (size_t j = i; j < i + 8; j++)
			any8 |= pair[byte(t[j]) << 8 | byte(t[j + 1])];
		if ((any8 & active) == 0)
			continue;
		for (size_t j = i; j < i + 8; j++) {
			Bits bits = pair[byte(t[j]) << 8 | byte(t[j + 1])] & active;
			if (bits != 0 && check(active, bits, t + j, n - j, found))
				return found;
		}
	}
	for (; i + 1 < n; i++) {
		Bits bits = pair[byte(t[i]) << 8 | byte(t[i + 1])] & active;
		if (bits != 0 && check(active, bits, t + i, n - i, found))
			return found;
	}
	Bits last = one[byte(t[n - 1])] & active;
	for (int l = 0; l < nlists; l++)
		if (last & bitsof(listbit(l)))
			found |= listbit(l);
	return found;
}

}  // namespace kv
