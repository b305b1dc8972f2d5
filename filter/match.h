// A search for any of up to 16 strings in one pass over the text: a
// table of the strings' first two bytes picks the places worth a
// comparison, so a line is scanned once however many strings there are.
#pragma once
#include <cstddef>
#include <cstdint>

#include "filter/settings.h"

namespace kv {

class Matcher {
public:
	explicit Matcher(const StringList &l);
	// Whether any of the strings occurs in text.
	bool any(const char *t, size_t n) const;

private:
	bool check(unsigned bits, const char *t, size_t rest) const;

	const StringList &list;
	bool all = false;     // an empty string: every text holds it
	bool scan = false;    // enough strings to use the table
	bool one[256] = {};   // the strings of one byte
	// For the first two bytes a, b of a text, bit s of pair[a * 256 + b]
	// is set when string s starts with them (or is the one byte a).
	uint16_t pair[65536] = {};
	// Bytes 2 to 9 of each string, and the mask of those it has.
	uint64_t next8[maxstrs] = {};
	uint64_t mask8[maxstrs] = {};
};

}  // namespace kv
