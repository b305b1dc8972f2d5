// A search for the strings of the lists (up to 16 strings each) in one
// pass over the text: a table of the strings' first two bytes picks the
// places worth a comparison, so a line is scanned once however many
// strings there are.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "filter/settings.h"
#include "filter/teddy.h"

namespace kv {

class Matcher {
public:
	// List l answers to listbit(l).
	explicit Matcher(std::array<const StringList *, nlists> lists);
	// Which of the lists in want have a string in text, as their bits.
	unsigned find(const char *t, size_t n, unsigned want) const;

private:
	// One bit for each string of each list: list l holds the bits
	// l * maxstrs up.
	using Bits = uint32_t;
	static constexpr int nstrs = nlists * maxstrs;
	static_assert(nstrs <= 32, "the table's bits must hold every string");

	static Bits bitsof(unsigned want);
	const StringList &lst(int l) const { return *list[static_cast<size_t>(l)]; }
	bool check(Bits &active, Bits bits, const char *t, size_t rest, unsigned &found) const;

	std::array<const StringList *, nlists> list;
	unsigned all = 0;     // the lists with an empty string
	Bits one[256] = {};   // the strings of one byte
	// For the first two bytes x, y of a text, bit s of pair[x * 256 + y]
	// is set when string s starts with them (or is the one byte x).
	std::unique_ptr<Bits[]> pair;
	// Candidate places by the strings' first three bytes, where the
	// processor can.
	Teddy teddy;
	// Bytes 2 to 9 of each string, and the mask of those it has.
	uint64_t next8[nstrs] = {};
	uint64_t mask8[nstrs] = {};
};

}  // namespace kv
