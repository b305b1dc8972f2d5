// A search for the strings of two lists (up to 32 strings) in one pass
// over the text: a table of the strings' first two bytes picks the
// places worth a comparison, so a line is scanned once however many
// strings there are.
#pragma once
#include <cstddef>
#include <cstdint>

#include "filter/settings.h"

namespace kv {

class Matcher {
public:
	// List a answers to bit 1, list b to bit 2.
	Matcher(const StringList &a, const StringList &b);
	// Which of the lists in want have a string in text, as bits.
	unsigned find(const char *t, size_t n, unsigned want) const;

private:
	bool check(uint32_t &active, uint32_t bits, const char *t, size_t rest,
	           unsigned &found) const;

	const StringList *list[2];
	unsigned all = 0;       // the lists with an empty string
	uint32_t one[256] = {}; // the strings of one byte
	// For the first two bytes x, y of a text, bit s of pair[x * 256 + y]
	// is set when string s starts with them (or is the one byte x); bits
	// 0 to 15 are list a's strings, 16 to 31 list b's.
	uint32_t pair[65536] = {};
	// Bytes 2 to 9 of each string, and the mask of those it has.
	uint64_t next8[2 * maxstrs] = {};
	uint64_t mask8[2 * maxstrs] = {};
};

}  // namespace kv
