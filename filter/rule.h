// The rules on one line: the strings of the lists and the header's
// numbers, as a verdict. A verdict depends on the line's text alone; what
// needs the event around it belongs in the loop (filter/events.cpp).
#pragma once
#include <cstddef>
#include <cstdint>

#include "filter/line.h"
#include "filter/match.h"
#include "filter/settings.h"
#include "platform/stream.h"

namespace kv {

// A verdict on a line: it drops the event, or it holds a positive
// string; 0: neither.
enum : uint8_t { vdrop = 1, vpos = 2 };

class LineRule : public ByteLook {
public:
	explicit LineRule(const FilterSettings &fs);

	// Whether any test is made on a line.
	bool tests() const { return any; }
	// Whether the header's numbers can drop an event.
	bool ids() const { return hasids; }
	// Whether the positive strings decide which events pass.
	bool posapplies() const { return posapply; }

	// The verdict on the text t of a line so far, whose newest piece
	// begins at off; last: the line ends there. Strings are looked for
	// when strs is set, positive ones when pos is too; hs carries the
	// header reading from piece to piece.
	uint8_t judge(const char *t, size_t tn, size_t off, bool last, bool pos, bool strs,
	              HeaderScan &hs) const;
	// The first place in the text s..e, which begins at a line start,
	// where a line may get a verdict other than 0 by a string of the lists
	// (strings) or by its header (pid: where "PID" starts); e when there
	// is none. The lines of whole text before it need no test. The strings
	// are searched in all of the text at once where a string found lies
	// within one line (multiline()); else s, and every line is judged.
	const char *candidate(const char *s, const char *e, bool pid) const;
	// The same for the strings, knowing what look() found in the bytes
	// of a read.
	const char *candidate(const char *s, const char *e, const Looked &l) const;
	// Whether look() serves candidate().
	bool looks() const { return want != 0 && match.multiline(); }
	// The places in p (n bytes) where a string of the lists starts.
	size_t look(const char *p, size_t n, uint32_t *at) const override;

private:

	const FilterSettings &fs;
	bool posapply;
	bool hasids;
	bool any;
	unsigned want;  // the lists to look for in a line
	Matcher match;  // the negative and the positive strings
};

}  // namespace kv
