// A prefilter for the string search: which places of a text may start
// one of the strings, judged by the strings' first three bytes at once
// with SIMD, a block of places at a time. Each byte's two halves pick,
// from small tables, the buckets of strings that have that half there;
// a place whose three bytes leave a bucket standing is a candidate,
// which the matcher then checks. One source per processor family holds
// the block loop (teddy_*.cpp, chosen by CMake); where the processor
// lacks the instructions the prefilter is not ready, and the matcher
// scans without it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kv {

class Teddy {
public:
	static constexpr size_t width = 32;  // places judged at a time
	static constexpr size_t reach = 2;   // bytes read beyond them

	// Takes the strings, each of at least three bytes; false, and not
	// ready, when that cannot be done here.
	bool build(const char *const *strs, const uint8_t *lens, int n);
	bool ready() const { return scan != nullptr; }
	// The first block of places of t (n bytes), from i on in steps of
	// width, where a place may start a string: bit j for place i + j,
	// with i moved to the block. 0 when there is none.
	uint32_t next(const char *t, size_t n, size_t &i) const { return scan(*this, t, n, i); }

	// For the SIMD code: per byte k of a string, the buckets by the low
	// and by the high half of that byte, twice over (one copy for each
	// half of a 32-byte register).
	alignas(32) uint8_t lo[3][32] = {};
	alignas(32) uint8_t hi[3][32] = {};

	// For the block loops: the last places of t from i on, fewer than a
	// block's, copied into pad (width + reach bytes) behind NULs' room,
	// and in mask the places that can start a string of three bytes.
	// False when none is left.
	static bool tail(const char *t, size_t n, size_t i, char *pad, uint32_t &mask)
	{
		if (i + 2 >= n)
			return false;
		memset(pad, 0, width + reach);
		memcpy(pad, t + i, n - i);
		mask = (uint32_t{1} << (n - i - 2)) - 1;
		return true;
	}
	// Fills the tables; false when a string is shorter than three bytes.
	bool tables(const char *const *strs, const uint8_t *lens, int n);

private:
	uint32_t (*scan)(const Teddy &, const char *, size_t, size_t &) = nullptr;
};

}  // namespace kv
