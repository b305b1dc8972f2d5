// The block loop of the string search, for every kind of scan: a
// template over a struct O of the kind's vector operations on V, a
// register of O::lanes bytes:
//   Table table(const uint8_t *lo, const uint8_t *hi)  one byte's tables
//   V load(const char *p)            O::lanes bytes from p, unaligned
//   V match(const Table &, V bytes)  the buckets each byte leaves
//   V both(V, V)                     the buckets of both
//   V either(V, V)                   the buckets of either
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

// The loop with S sets of buckets.
template <class O, size_t S>
size_t teddysets(const Teddy &td, const char *t, size_t n, size_t from, unsigned want,
                 unsigned &found)
{
	constexpr size_t width = 32, regs = width / O::lanes;
	uint32_t wanted = 0;
	for (unsigned w = want & ((1u << Teddy::tags) - 1); w != 0; w &= w - 1)
		wanted |= td.oftag[lowbit(w)];
	if (wanted == 0)
		return n;
	constexpr size_t span = Teddy::span;
	typename O::Table tab[S][span];
	for (size_t s = 0; s < S; s++)
		for (size_t k = 0; k < span; k++)
			tab[s][k] = O::table(td.lo[s][k], td.hi[s][k]);
	using V = typename O::V;
	// The places of the block at p where a string's window may be, as
	// bits, and in b the buckets of each set left at each.
	auto block = [&](const char *p, V (&b)[S][regs]) {
		uint32_t m = 0;
		for (size_t r = 0; r < regs; r++) {
			const char *q = p + r * O::lanes;
			V v[span];
			for (size_t k = 0; k < span; k++)
				v[k] = O::load(q + k);
			V any{};
			for (size_t s = 0; s < S; s++) {
				V x = O::match(tab[s][0], v[0]);
				for (size_t k = 1; k < span; k++)
					x = O::both(x, O::match(tab[s][k], v[k]));
				b[s][r] = x;
				any = s == 0 ? x : O::either(any, x);
			}
			m |= O::nonzero(any) << (r * O::lanes);
		}
		return m;
	};
	// The buckets are stored as bytes only for a block with a place, so
	// that no store of a byte in the loop stands for a change of the
	// tables.
	alignas(32) uint8_t buckets[S][width];
	auto keep = [&](V (&b)[S][regs]) {
		for (size_t s = 0; s < S; s++)
			for (size_t r = 0; r < regs; r++)
				O::store(buckets[s] + r * O::lanes, b[s][r]);
	};
	// A string starts a window's place before its window: the first
	// start found is the answer once the windows scanned lie beyond it
	// by the farthest window.
	size_t first = n;
	unsigned tags = 0;
	for (size_t i = from; i < n && (first == n || i <= first + td.farthest); i += width) {
		uint32_t m;
		V b[S][regs];
		if (n - i >= width + span - 1) {
			m = block(t + i, b);
		} else {
			// The last places, behind NULs that start no string there.
			char pad[width + span - 1] = {};
			memcpy(pad, t + i, n - i);
			m = block(pad, b) & (n - i >= width ? ~0u : (1u << (n - i)) - 1);
		}
		if (m == 0)
			continue;
		keep(b);
		for (; m != 0; m &= m - 1) {
			size_t q = i + static_cast<size_t>(lowbit(m));
			uint32_t c = td.inbuckets[0][buckets[0][q - i]];
			for (size_t s = 1; s < S; s++)
				c |= td.inbuckets[s][buckets[s][q - i]];
			for (c &= wanted; c != 0; c &= c - 1) {
				int s = lowbit(c);
				size_t j = q - td.at[s];
				if (q < from + td.at[s] || j > first || !startsat(td, s, t + j, n - j))
					continue;
				tags = j < first ? 0 : tags;
				tags |= 1u << td.tagof[s];
				first = j;
			}
		}
	}
	found = tags;
	return first;
}

template <class O>
size_t teddyloop(const Teddy &td, const char *t, size_t n, size_t from, unsigned want,
                 unsigned &found)
{
	static_assert(Teddy::maxsets == 4);
	switch (td.sets) {
	case 1:
		return teddysets<O, 1>(td, t, n, from, want, found);
	case 2:
		return teddysets<O, 2>(td, t, n, from, want, found);
	case 3:
		return teddysets<O, 3>(td, t, n, from, want, found);
	default:
		return teddysets<O, 4>(td, t, n, from, want, found);
	}
}

}  // namespace
}  // namespace kv
