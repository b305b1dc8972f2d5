// The tests on one line of the trace, which may arrive in several pieces:
// every test sees the text of the line read so far.
#pragma once
#include <cstddef>
#include <cstdint>

#include "filter/settings.h"

namespace kv {

// The text a test searches after each piece: the piece, behind the last
// bytes of the pieces before it on the same line, enough for a string
// that spans the cut to be found.
class LineView {
public:
	void start() { carry = 0; }
	// Sets t and tn to the text to search; off is where the piece begins.
	void view(const char *p, size_t n, const char *&t, size_t &tn, size_t &off);
	// Keeps the end of the text for the next piece of the line.
	void keep(const char *t, size_t tn);

private:
	char join[strmax + 256];
	size_t carry = 0;
};

// Reading of " [%4x": white space, "[", white space, then a hexadecimal
// number of at most four characters, sign and 0x prefix included. It can
// stop at the end of a piece and go on with the next.
class NumRead {
public:
	enum State : uint8_t { idle, ws1, ws2, num, ok, bad };

	// Starts the reading behind the word.
	void begin() { *this = NumRead(); st = ws1; }
	// Reads from s[0..n); stops when the number is read to its end.
	void step(const char *s, size_t n);
	// The text ends here.
	void end();
	State state() const { return st; }
	bool going() const { return st == ws1 || st == ws2 || st == num; }
	int32_t value() const { return static_cast<int32_t>(neg ? 0u - val : val); }

private:
	State st = idle;
	uint8_t used = 0;     // characters of the number read
	bool neg = false;
	bool digits = false;  // a digit has been read
	bool lead0 = false;   // the only digit so far is a leading 0
	uint32_t val = 0;
};

// Recognises a header line: one with "EVENT", "PID" and "MAJOR" and both
// numbers readable behind the first "PID" and the first "MAJOR".
class HeaderScan {
public:
	void start();
	// Feeds the line's text as LineView gives it (last: the line ends
	// there, with its line feed or with the text); true once, when the
	// line has become a header with both numbers read to their end.
	bool feed(const char *t, size_t tn, size_t off, bool last);
	// The first "PID" in t: a line without one is no header.
	static const char *findpid(const char *t, size_t n);
	int32_t pid() const { return pidr.value(); }
	int32_t major() const { return majr.value(); }

private:
	bool decide();

	bool done = false;
	bool event = false;
	NumRead pidr;
	NumRead majr;
};

}  // namespace kv
