// The rules on one line: the strings of the lists and the header's
// numbers, as a verdict.
//
// A verdict depends on the line's text alone, never on the event around
// it or on the lines before: the look-ahead (filter/ahead.h) judges
// lines before the loop reaches them, in any order, and the loop only
// applies the verdicts. A rule that needs more than the line's text
// belongs in the loop (filter/events.cpp), not here.
#pragma once
#include <cstddef>
#include <cstdint>

#include "filter/line.h"
#include "filter/match.h"
#include "filter/settings.h"

namespace kv {

// A verdict on a line: it drops the event, or it holds a positive
// string; 0: neither. vunknown: not judged (for the look-ahead).
enum : uint8_t { vdrop = 1, vpos = 2, vunknown = 4 };

class LineRule {
public:
	explicit LineRule(const FilterSettings &fs);

	// Whether any test is made on a line.
	bool tests() const { return any; }
	// Whether the header's numbers can drop an event.
	bool ids() const { return hasids; }
	// Whether the positive strings decide which events pass.
	bool posapplies() const { return posapply; }

	// The verdict on the text t of a line so far, whose newest piece
	// begins at off; whole: the line ends there. Positive strings are
	// looked for when pos is set; hs carries the header reading from
	// piece to piece.
	uint8_t judge(const char *t, size_t tn, size_t off, bool whole, bool pos,
	              HeaderScan &hs) const;
	// The verdicts on the ordinary lines of n bytes of raw text, which
	// begin at a line start: v[j] for its j-th line (each run of bytes up
	// to a line feed), 0 for lines that are not ordinary; v has n bytes.
	void block(const char *s, size_t n, uint8_t *v) const;

private:
	void lines(const char *s, size_t n, uint8_t *v) const;
	void whole(const char *s, size_t n, uint8_t *v) const;

	const FilterSettings &fs;
	bool posapply;
	bool hasids;
	bool any;
	unsigned want;  // the lists to look for in a line
	Matcher match;  // the negative and the positive strings
};

}  // namespace kv
