// A search for many strings at once in one pass over a text (Teddy). A
// block of places is judged at a time by a window of span bytes of each
// string: each byte's two halves pick, from small tables, the buckets of
// strings whose window has that half there; a place whose span bytes
// leave a bucket standing is a candidate, and the strings of its buckets
// are compared where they would start. The block loop is one template
// (teddy_loop.h) over each kind's vector operations: one place at a time
// in plain C++, or 16 or 32 at a time with the processor's SIMD
// instructions (teddy_*.cpp, chosen by CMake, and on x86 by what the
// processor has).
#pragma once
#include <cstddef>
#include <cstdint>

namespace kv {

class Teddy {
public:
	// The ways of scanning, by the places judged at once.
	enum Kind : uint8_t { scalar, v128, v256 };
	static constexpr int most = 32;     // strings
	static constexpr int longest = 31;  // bytes of a string
	static constexpr int tags = 8;      // tags[] values are below this
	static constexpr int maxsets = most / 8;  // sets of eight buckets
	static constexpr int span = 4;             // bytes of a window

	// Whether this build and processor can scan the kind way.
	static bool has(Kind k);
	// The widest kind that can.
	static Kind best();

	// Takes n strings (empty ones too); string i answers to the tag
	// bit 1 << tag[i], and is looked for by its window: its span bytes
	// from at[i] on (fewer where it ends before). Scans the kind way, or
	// the scalar one where that kind cannot be had here.
	void build(const char *const *strs, const uint8_t *lens, const uint8_t *tag,
	           const uint8_t *at, int n, Kind k);
	// The way it scans.
	Kind kind() const { return used; }
	// The first place from `from` on in t (n bytes) where a string whose
	// tag bit is in want starts, with in found the tag bits of those that
	// start there; n when there is none.
	size_t next(const char *t, size_t n, size_t from, unsigned want, unsigned &found) const
	{
		return scan(*this, t, n, from, want, found);
	}

	// For the block loops: per set of buckets and byte k of a window, the
	// buckets by the low and by the high half of that byte; the sets in
	// use; the strings of each set's buckets; the strings of each tag; each string's window and the
	// farthest one; and each string in words of eight bytes with the
	// mask of the bytes it has.
	alignas(16) uint8_t lo[maxsets][span][16] = {};
	alignas(16) uint8_t hi[maxsets][span][16] = {};
	int sets = 1;
	uint32_t inbuckets[maxsets][256] = {};
	uint32_t oftag[tags] = {};
	uint8_t len[most] = {};
	uint8_t tagof[most] = {};
	uint8_t at[most] = {};
	size_t farthest = 0;
	char str[most][longest + 1] = {};
	uint64_t word[most][4] = {};
	uint64_t mask[most][4] = {};

	using Scan = size_t (*)(const Teddy &, const char *, size_t, size_t, unsigned, unsigned &);

private:
	// The SIMD scan of a kind where this build and processor have it,
	// else null (teddy_*.cpp); each kind's own loop.
	static Scan simd(Kind k);
	static size_t scan128(const Teddy &, const char *, size_t, size_t, unsigned, unsigned &);
	static size_t scan256(const Teddy &, const char *, size_t, size_t, unsigned, unsigned &);

	Scan scan = nullptr;
	Kind used = scalar;
};

}  // namespace kv
