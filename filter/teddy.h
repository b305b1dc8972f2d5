// A prefilter for the string search: which places of a block of text
// may start one of the strings, judged by the strings' first three
// bytes at once with SIMD. Each byte's two halves pick, from small
// tables, the buckets of strings that have that half there; a place
// whose three bytes leave a bucket standing is a candidate, which the
// matcher then checks. Where the processor lacks the instructions the
// prefilter is not ready, and the matcher scans without it.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kv {

class Teddy {
public:
	static constexpr size_t width = 32;  // places judged at a time
	static constexpr size_t reach = 2;   // bytes read beyond them

	// Takes the strings, each of at least three bytes; false, and not
	// ready, when that cannot be done here.
	bool build(const char *const *strs, const uint8_t *lens, int n);
	bool ready() const { return scan != nullptr; }
	// Bit j is set when place j of t may start a string; t must have
	// width + reach bytes.
	uint32_t block(const char *t) const { return scan(*this, t); }

	// For the SIMD code: per byte k of a string, the buckets by the low
	// and by the high half of that byte, twice over (one copy for each
	// half of a 32-byte register).
	alignas(32) uint8_t lo[3][32] = {};
	alignas(32) uint8_t hi[3][32] = {};

private:
	uint32_t (*scan)(const Teddy &, const char *) = nullptr;
};

}  // namespace kv
