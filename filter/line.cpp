#include "filter/line.h"

#include <cstring>

#include "filter/chars.h"
#include "filter/match.h"

namespace kv {

void LineView::view(const char *p, size_t n, const char *&t, size_t &tn, size_t &off)
{
	if (carry == 0) {
		t = p;
		tn = n;
		off = 0;
		return;
	}
	memcpy(join + carry, p, n);
	t = join;
	tn = carry + n;
	off = carry;
}

void LineView::keep(const char *t, size_t tn)
{
	size_t k = tn < strmax ? tn : strmax;
	memmove(join, t + tn - k, k);
	carry = k;
}

void NumRead::step(const char *s, size_t n)
{
	for (size_t i = 0; i < n; i++) {
		char c = s[i];
		switch (st) {
		case ws1:
			if (c == '[')
				st = ws2;
			else if (!isws(c))
				st = bad;
			break;
		case ws2:
			if (isws(c))
				break;
			st = num;
			[[fallthrough]];
		case num: {
			int d = hexval(c);
			if (d >= 0) {
				lead0 = !digits && d == 0;
				digits = true;
				val = val * 16 + static_cast<uint32_t>(d);
			} else if ((c == '+' || c == '-') && used == 0) {
				neg = c == '-';
			} else if ((c == 'x' || c == 'X') && lead0) {
				lead0 = false;
			} else {
				end();
				return;
			}
			if (++used == 4)
				end();
			break;
		}
		default:
			return;
		}
		if (st == ok || st == bad)
			return;
	}
}

void NumRead::end()
{
	if (st == num)
		st = digits ? ok : bad;
	else if (st == ws1 || st == ws2)
		st = bad;
}

void HeaderScan::start() { *this = HeaderScan(); }

// The header words and their anchors.
static const size_t apid = anchor("PID", 3), aevent = anchor("EVENT", 5),
                    amajor = anchor("MAJOR", 5);

// Reads a number behind its word: from f, where the word was found in
// t (null: not there), or on in the newest piece, from off.
static void advance(NumRead &r, const char *f, size_t wn, const char *t, size_t tn, size_t off)
{
	if (r.state() == NumRead::idle) {
		if (!f)
			return;
		r.begin();
		f += wn;
		r.step(f, static_cast<size_t>(t + tn - f));
	} else if (r.going()) {
		r.step(t + off, tn - off);
	}
}

const char *HeaderScan::findpid(const char *t, size_t n) { return findstr(t, n, "PID", 3, apid); }

bool HeaderScan::feed(const char *t, size_t tn, size_t off, bool last)
{
	if (done)
		return false;
	// Most lines are whole and lack "PID": one search settles them.
	const char *pid = pidr.state() == NumRead::idle ? findpid(t, tn) : nullptr;
	if (off == 0 && last && !pid) {
		done = true;
		return false;
	}
	if (!event && findstr(t, tn, "EVENT", 5, aevent))
		event = true;
	advance(pidr, pid, 3, t, tn, off);
	advance(majr, majr.state() == NumRead::idle ? findstr(t, tn, "MAJOR", 5, amajor) : nullptr, 5,
	        t, tn, off);
	// A number that the line's end stops is read to its end.
	if (last) {
		pidr.end();
		majr.end();
	}
	return decide();
}

bool HeaderScan::decide()
{
	if (pidr.state() == NumRead::bad || majr.state() == NumRead::bad) {
		done = true;
		return false;
	}
	if (event && pidr.state() == NumRead::ok && majr.state() == NumRead::ok) {
		done = true;
		return true;
	}
	return false;
}

}  // namespace kv
