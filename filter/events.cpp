#include "filter/events.h"

#include <cstdint>
#include <cstring>

#include "platform/bytes.h"

namespace kv {

constexpr size_t spillbuf = 64 * 1024;

Events::Events(const FilterSettings &f, TextReader &i, TextWriter &o, Log &l, Spill &s)
    : fs(f), in(i), out(o), log(l), spill(s), rule(f), sbuf(new char[spillbuf])
{
	eb.state = 0;
}

Events::~Events() = default;

// Applies a verdict to the event; true when it drops it.
bool Events::apply(uint8_t v)
{
	if (v & vpos)
		poshit = true;
	return v & vdrop;
}

// Whether the line's text so far drops the event.
bool Events::judge(const char *p, size_t n, bool lineend)
{
	const char *t;
	size_t tn, off;
	line.view(p, n, t, tn, off);
	if (apply(rule.judge(t, tn, off, off == 0 && lineend, !poshit, hdr)))
		return true;
	if (!lineend)
		line.keep(t, tn);
	return false;
}

// Holds a piece; crlf: its last byte is the CR of a CR LF, held as the
// line feed.
bool Events::hold(const char *p, size_t n, bool crlf)
{
	lastlf = crlf || p[n - 1] == '\n';
	char *d;
	if (eb.state < nslots) {
		int s = static_cast<int>(eb.state++);
		d = eb.slot[s];
		d[n] = '\0';
		eb.len[s] = static_cast<uint16_t>(n);
	} else {
		eb.state++;
		if (slen + n > spillbuf) {
			if (!spill.write(sbuf.get(), slen))
				return false;
			onfile = true;
			slen = 0;
		}
		d = sbuf.get() + slen;
		slen += n;
	}
	memcpy(d, p, n);
	if (crlf)
		d[n - 1] = '\n';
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
				out.putline(eb.slot[i], eb.len[i]);
			if (count > nslots)
				st = replay();
		}
		// The output stays a trace text when the input ends mid-line.
		if (!lastlf)
			out.putc('\n');
		out.putc('\n');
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

// What a piece of text does to the event, after its log record: an
// empty line ends the event; in a dropped event nothing; else the piece
// is judged (judged() true: it drops the event) and then kept (keep()
// false: the temporary file failed). Both kinds of line go through here.
template <class Judge, class Keep> Events::Status Events::step(bool empty, Judge judged, Keep keep)
{
	if (empty) {
		Status st = eb.state > 0 ? prtevent(eb.state) : ok;
		eb.state = 0;
		return st;
	}
	if (eb.state < 0)
		return ok;
	if (rule.tests() && judged()) {
		eb.state = -1;
		return drop() ? ok : spillwrite;
	}
	return keep() ? ok : spillwrite;
}

// An ordinary line as it was read (CR LF kept): handled as piece() would
// give it, but an event made of such lines only stays in the reader's
// buffer.
Events::Status Events::ordinaryline(char *p, size_t n)
{
	log.raw(eb.state, p, n);
	return step(
	    n == 2,
	    [&] {
		    bool any = false;
		    for (int k = 0; k < 2; k++) {
			    if (!cand[k] || p > cand[k])
				    cand[k] = rule.candidate(p, in.window(), k == 1);
			    any = any || p + n > cand[k];
		    }
		    if (!any)
			    return false;
		    // The tests see the piece: the line feed in place of CR LF.
		    char t[slotsize];
		    memcpy(t, p, n - 2);
		    t[n - 2] = '\n';
		    line.start();
		    hdr.start();
		    return judge(t, n - 1, true);
	    },
	    [&] {
		    if (eb.state == 0 || rawlen > 0) {
			    if (rawlen == 0)
				    rawstart = p;
			    rawlen += n;
			    eb.state++;
			    lastlf = true;
			    return true;
		    }
		    return hold(p, n - 1, true);
	    });
}

// The reader may move on to more text: the raw lines of the event go
// along when they fit, or else into the slots first. False when the
// temporary file failed.
bool Events::carry()
{
	return in.keep(rawlen > 0 ? rawstart : nullptr) || settle();
}

// Moves the raw lines of the event into the slots: before a piece is
// held behind them, or when the reader cannot keep them.
bool Events::settle()
{
	char *r = rawstart, *e = rawstart + rawlen;
	rawlen = 0;
	eb.state = 0;
	while (r < e) {
		char *lf = findbyte(r, '\n', static_cast<size_t>(e - r));
		// The line as piece() gives it: a long one in pieces.
		for (; lf - r > static_cast<ptrdiff_t>(slotsize - 1); r += slotsize - 1)
			if (!hold(r, slotsize - 1))
				return false;
		if (!hold(r, static_cast<size_t>(lf - r), true))
			return false;
		r = lf + 1;
	}
	return true;
}

// A line that goes in pieces but is whole in the bytes read, ending in
// CR LF, keeps an event where it was read all the same: its pieces are
// counted, not held, when it begins one or joins one held so.
void Events::longstart()
{
	if (eb.state != 0 && rawlen == 0)
		return;
	char *at = in.position();
	char *lf = in.lineend(SIZE_MAX);
	if (lf && lf > at && lf[-1] == '\r') {
		longline = at;
		longcr = lf - 1;
	}
}

// The long line has ended: it joins the event, unless that was dropped.
void Events::longend()
{
	if (eb.state > 0) {
		if (rawlen == 0)
			rawstart = longline;
		rawlen += static_cast<size_t>(longcr + 2 - longline);
		lastlf = true;
	}
	longcr = nullptr;
}

Events::Status Events::rdevents()
{
	eb.state = 0;
	bool linestart = true;
	const char *p;
	size_t n;
	int32_t pieces = 0;  // till the next tick
	for (;;) {
		if (tk && --pieces < 0) {
			tk->tick(in.consumed());
			pieces = 0x3fff;
		}
		if (fast && linestart) {
			// A dropped event that no record is written of goes on to
			// its end unread.
			if (eb.state < 0 && !log.on()) {
				in.skiplines();
				pieces -= 64;
			}
			char *s = in.position();
			char *lf = in.lineend(slotsize);
			if (lf && ordinary(s, lf)) {
				size_t k = static_cast<size_t>(lf + 1 - s);
				in.take(k);
				Status st = ordinaryline(s, k);
				if (st != ok)
					return st;
				continue;
			}
			// A line that may be an ordinary one but goes on past the
			// bytes read: more of them, and the line is taken as such.
			if (in.short_of(slotsize)) {
				if (!carry())
					return spillwrite;
				bool more = in.more();
				cand[0] = cand[1] = nullptr;
				if (rawlen > 0)
					rawstart = in.kept();
				if (more)
					continue;
			}
			longstart();
		}
		// (No text is read behind a long line whole in the bytes read.)
		if (!longcr && !carry())
			return spillwrite;
		bool more = in.piece(slotsize, p, n);
		cand[0] = cand[1] = nullptr;
		if (rawlen > 0 && !longcr)
			rawstart = in.kept();
		if (!more)
			break;
		log.line(eb.state, p, n);
		bool start = linestart;
		linestart = p[n - 1] == '\n';
		// An empty line: a line feed that begins a line.
		Status st = step(
		    start && n == 1 && p[0] == '\n',
		    [&] {
			    if (start) {
				    line.start();
				    hdr.start();
			    }
			    return judge(p, n, linestart);
		    },
		    [&] {
			    if (longcr) {
				    eb.state++;
				    return true;
			    }
			    return (rawlen == 0 || settle()) && hold(p, n);
		    });
		if (st != ok)
			return st;
		if (longcr && linestart)
			longend();
	}
	// A read error ends the text as its end does: what was read is
	// judged and written, then the error is told.
	if (eb.state > 0 && !linestart && rule.ids() && hdr.finish() &&
	    chkids(fs, hdr.pid(), hdr.major())) {
		eb.state = -1;
		if (!drop())
			return spillwrite;
	}
	Status st = eb.state > 0 ? prtevent(eb.state) : ok;
	return st == ok && in.failed() ? readerr : st;
}

}  // namespace kv
