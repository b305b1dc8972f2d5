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
	// How the text is scanned: with the SIMD prefilter where the
	// processor has one, or without it (for tests of both ways).
	enum Path { best, scalar };

	// List l answers to listbit(l).
	explicit Matcher(std::array<const StringList *, nlists> lists, Path path = best);
	// Which of the lists in want have a string in text, as their bits.
	unsigned find(const char *t, size_t n, unsigned want) const;
	// Whether next() can search a text of many lines at once: the
	// prefilter is in use, and no string is empty or holds a CR or a line
	// feed, so that a string found there lies within one line and is
	// found in that line alone as well.
	bool multiline() const { return multi; }
	// The first place from `from` on in t (n bytes) where a string of the
	// lists in want starts, its lists in lists; n when there is none.
	size_t next(const char *t, size_t n, size_t from, unsigned want, unsigned &lists) const;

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
	bool multi = false;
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
