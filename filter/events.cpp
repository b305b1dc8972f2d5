#include "filter/events.h"

#include <cstdint>
#include <cstring>

#include "platform/bytes.h"

namespace kv {

constexpr size_t spillbuf = 64 * 1024;
constexpr size_t piecemax = slotsize - 1;  // characters of a piece

Events::Events(const FilterSettings &f, TextReader &i, TextWriter &o, Log &l, Spill &s)
    : in(i), out(o), log(l), spill(s), rule(f), sbuf(new char[spillbuf]),
      looked(rule.looks() && log.on())
{
	eb.state = 0;
	// The strings are looked for in each read as it comes, on the
	// reading thread when there is one, where the loop has a log to
	// write; without a log the loop scans as fast as the reading goes.
	if (looked)
		in.lookwith(&rule);
}

// The reader may read on: its look, the rule, goes with this.
Events::~Events()
{
	if (looked)
		in.lookwith(nullptr);
}

// Applies a verdict to the event; true when it drops it.
bool Events::apply(uint8_t v)
{
	if (v & vpos)
		poshit = true;
	return v & vdrop;
}

// Holds a piece: n characters from p, then the line feed when lf.
bool Events::hold(const char *p, size_t n, bool lf)
{
	lastlf = lf;
	size_t k = n + lf;
	char *d;
	if (eb.state < nslots) {
		int s = static_cast<int>(eb.state++);
		d = eb.slot[s];
		d[k] = '\0';
		eb.len[s] = static_cast<uint16_t>(k);
	} else {
		eb.state++;
		if (slen + k > spillbuf) {
			if (!spill.write(sbuf.get(), slen))
				return false;
			onfile = true;
			slen = 0;
		}
		d = sbuf.get() + slen;
		slen += k;
	}
	copybytes(d, p, n);
	if (lf)
		d[n] = '\n';
	return true;
}

// Forgets the pieces of the event; false when the temporary file
// cannot be made ready for the next.
bool Events::drop()
{
	bool ready = !onfile || spill.clear();
	rawlen = 0;
	slen = 0;
	onfile = false;
	poshit = false;
	return ready;
}

// Writes the spilled pieces of the event to the output.
Events::Status Events::replay()
{
	if (!onfile) {
		out.put(sbuf.get(), slen);
		return ok;
	}
	if (slen > 0 && !spill.write(sbuf.get(), slen))
		return spillwrite;
	if (!spill.rewind())
		return spillread;
	long r;
	while ((r = spill.read(sbuf.get(), spillbuf)) > 0)
		out.put(sbuf.get(), static_cast<size_t>(r));
	return r == 0 ? ok : spillread;
}

Events::Status Events::prtevent(int64_t count)
{
	log.emit(count);
	Status st = ok;
	if (!rule.posapplies() || poshit) {
		if (rawlen > 0) {
			out.putraw(rawstart, rawlen);
		} else {
			int64_t k = count < nslots ? count : nslots;
			for (int64_t i = 0; i < k; i++)
				out.put(eb.slot[i], eb.len[i]);
			if (count > nslots)
				st = replay();
		}
		// The output stays a trace text when the input ends mid-line.
		if (!lastlf)
			out.putraw("\r\n", 2);
		out.putraw("\r\n", 2);
		nwritten++;
		if (flushev)
			out.flush();
		if (out.failed())
			st = writeerr;
	}
	if (!drop() && st == ok)
		st = spillwrite;
	return st;
}

// The pieces of a line's text from s to t, in order, to f(p, n, lf,
// last): piecemax characters each, the last of them carrying the line
// feed when lf (it may then be that alone); end: the line ends at t
// without one. False as soon as f is.
template <class F> static bool cut(char *s, const char *t, bool lf, bool end, F f)
{
	for (; t - s > static_cast<ptrdiff_t>(piecemax - lf); s += piecemax)
		if (!f(s, piecemax, false, false))
			return false;
	return (t == s && !lf) || f(s, static_cast<size_t>(t - s), lf, lf || end);
}

// Whether a piece drops the event: n characters from p, then the line
// feed when lf; last: the piece ends its line.
bool Events::judged(char *p, size_t n, bool lf, bool last)
{
	bool crlf = lf && p[n] == '\r';
	bool strs = true;  // a string may be in the line
	if (start && last) {
		// A line of one piece is tested only where the window holds
		// "PID" or a string within it, and for strings only where one is.
		// Unless the look has found them, the next string is not searched
		// for from a line with "PID", which is tested for strings by
		// itself: it may lie far on, in events dropped by their headers.
		const char *e = p + n + lf + crlf;
		if (!cand[1] || p > cand[1])
			cand[1] = rule.candidate(p, in.upto(), true);
		bool pid = e > cand[1];
		if ((!pid || looked) && (!cand[0] || p > cand[0]))
			cand[0] = looked ? rule.candidate(p, in.upto(), in.looked())
			                 : rule.candidate(p, in.upto(), false);
		if (cand[0] && p <= cand[0])
			strs = e > cand[0];
		if (!pid && !strs)
			return false;
	}
	// The tests see the text: the line feed in place of CR LF.
	char copy[slotsize];
	const char *x = p;
	if (crlf) {
		copybytes(copy, p, n);
		copy[n] = '\n';
		x = copy;
	}
	if (start) {
		line.start();
		hdr.start();
	}
	const char *t;
	size_t tn, off;
	line.view(x, n + lf, t, tn, off);
	if (apply(rule.judge(t, tn, off, last, !poshit, strs, hdr)))
		return true;
	if (!last)
		line.keep(t, tn);
	return false;
}

// What a piece does to the event, after its log record: an empty line
// ends the event; in a dropped event nothing; else the piece is judged
// and, unless it drops the event, held.
Events::Status Events::piece(char *p, size_t n, bool lf, bool last)
{
	log.line(eb.state, p, n, lf);
	Status st = ok;
	if (start && lf && n == 0) {
		if (eb.state > 0)
			st = prtevent(eb.state);
		eb.state = 0;
	} else if (eb.state >= 0) {
		bool crlf = lf && p[n] == '\r';
		if (rule.tests() && judged(p, n, lf, last)) {
			eb.state = -1;
			if (!drop())
				st = spillwrite;
		} else if ((eb.state == 0 || rawlen > 0) && (crlf || !lf)) {
			// Its bytes are those it is written as: it stays where it is.
			if (rawlen == 0)
				rawstart = p;
			rawlen += n + 2 * crlf;
			eb.state++;
			lastlf = lf;
		} else if (!(rawlen == 0 || settle()) || !hold(p, n, lf)) {
			st = spillwrite;
		}
	}
	start = last;
	return st;
}

// The reader may move on to more text: the raw lines of the event go
// along when they fit, or else into the slots first. False when the
// temporary file failed.
bool Events::carry()
{
	return in.keep(rawlen > 0 ? rawstart : nullptr) || settle();
}

// Moves the event held where it was read into the slots, in the pieces
// it was read in: before a piece is held behind it, or when the reader
// cannot keep it.
bool Events::settle()
{
	char *r = rawstart, *e = rawstart + rawlen;
	rawlen = 0;
	eb.state = 0;
	auto put = [this](char *p, size_t n, bool lf, bool) { return hold(p, n, lf); };
	while (r < e) {
		// Its lines end in CR LF, but for pieces of a line read on.
		char *lf = findbyte(r, '\n', static_cast<size_t>(e - r));
		if (!cut(r, lf ? lf - 1 : e, lf != nullptr, false, put))
			return false;
		r = lf ? lf + 1 : e;
	}
	return true;
}

Events::Status Events::rdevents()
{
	eb.state = 0;
	start = true;
	Status st = ok;
	auto each = [&](char *p, size_t n, bool lf, bool last) {
		st = piece(p, n, lf, last);
		return st == ok;
	};
	for (;;) {
		char *s = in.at(), *w = in.upto();
		// A dropped event that no record is written of goes on to its
		// end unread.
		if (eb.state < 0 && start && !log.on()) {
			s = const_cast<char *>(pastlines(s, static_cast<size_t>(w - s)));
			in.moveto(s);
		}
		if (char *lf = lfs.next(s, w)) {
			in.moveto(lf + 1);
			if (!cut(s, lf > s && lf[-1] == '\r' ? lf - 1 : lf, true, true, each))
				return st;
			continue;
		}
		if (in.ended()) {
			// The text's last line, without a line feed.
			in.moveto(w);
			if (!cut(s, w, false, true, each))
				return st;
			break;
		}
		// A line that fills the buffer: the pieces of it that a byte read
		// follows, then more of it.
		if (w - s > static_cast<ptrdiff_t>(piecemax)) {
			char *t = s + static_cast<size_t>(w - s - 1) / piecemax * piecemax;
			in.moveto(t);
			if (!cut(s, t, false, false, each))
				return st;
		}
		if (tk)
			tk->tick(in.consumed());
		if (!carry())
			return spillwrite;
		in.more();
		lfs.forget();
		cand[0] = cand[1] = nullptr;
		if (rawlen > 0)
			rawstart = in.kept();
	}
	st = eb.state > 0 ? prtevent(eb.state) : ok;
	return st == ok && in.failed() ? readerr : st;
}

}  // namespace kv
