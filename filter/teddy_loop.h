// The block loop of the string search, for every kind of scan: a
// template over a struct O of the kind's vector operations on V, a
// register of O::lanes bytes:
//   Table table(const uint8_t *lo, const uint8_t *hi)  one byte's tables
//   V load(const char *p)            O::lanes bytes from p, unaligned
//   V match(const Table &, V bytes)  the buckets each byte leaves
//   V both(V, V)                     the buckets of both
//   uint32_t nonzero(V)              bit j set where lane j is not 0
//   void store(uint8_t *, V)
// Each kind's file compiles it with that kind's instructions, so all of
// it has internal linkage: no copy made with one kind's instructions
// may serve another file.
#pragma once
#include <cstring>

#include "filter/teddy.h"

namespace kv {
namespace {

inline int lowbit(uint32_t x) { return __builtin_ctz(x); }

// Whether string s of td starts at q, rest bytes before the text ends.
inline bool startsat(const Teddy &td, int s, const char *q, size_t rest)
{
	size_t m = td.len[s];
	if (m > rest)
		return false;
	if (rest < 32)
		return memcmp(q, td.str[s], m) == 0;
	for (size_t w = 0; w * 8 < m; w++) {
		uint64_t x;
		memcpy(&x, q + 8 * w, 8);
		if ((x & td.mask[s][w]) != td.word[s][w])
			return false;
	}
	return true;
}

template <class O>
size_t teddyloop(const Teddy &td, const char *t, size_t n, size_t from, unsigned want,
                 unsigned &found)
{
	constexpr size_t width = 32, regs = width / O::lanes;
	uint32_t wanted = 0;
	for (unsigned w = want & ((1u << Teddy::tags) - 1); w != 0; w &= w - 1)
		wanted |= td.oftag[lowbit(w)];
	if (wanted == 0)
		return n;
	const typename O::Table tab[3] = {O::table(td.lo[0], td.hi[0]), O::table(td.lo[1], td.hi[1]),
	                                  O::table(td.lo[2], td.hi[2])};
	alignas(32) uint8_t buckets[width];
	// The places of the block at p that may start a string, as bits,
	// and the buckets left at each.
	auto block = [&](const char *p) {
		uint32_t m = 0;
		for (size_t r = 0; r < regs; r++) {
			const char *q = p + r * O::lanes;
			auto b = O::both(O::both(O::match(tab[0], O::load(q)), O::match(tab[1], O::load(q + 1))),
			                 O::match(tab[2], O::load(q + 2)));
			O::store(buckets + r * O::lanes, b);
			m |= O::nonzero(b) << (r * O::lanes);
		}
		return m;
	};
	for (size_t i = from; i < n; i += width) {
		uint32_t m;
		if (n - i >= width + 2) {
			m = block(t + i);
		} else {
			// The last places, behind NULs that start no string there.
			char pad[width + 2] = {};
			memcpy(pad, t + i, n - i);
			m = block(pad) & (n - i >= width ? ~0u : (1u << (n - i)) - 1);
		}
		for (; m != 0; m &= m - 1) {
			size_t j = i + static_cast<size_t>(lowbit(m));
			found = 0;
			for (uint32_t c = td.inbuckets[buckets[j - i]] & wanted; c != 0; c &= c - 1) {
				int s = lowbit(c);
				if (startsat(td, s, t + j, n - j))
					found |= 1u << td.tagof[s];
			}
			if (found != 0)
				return j;
		}
	}
	return n;
}

}  // namespace
}  // namespace kv
