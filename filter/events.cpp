#include "filter/events.h"

#include <cstring>

namespace kv {

constexpr size_t spillbuf = 64 * 1024;
constexpr size_t minpart = 2048;  // bytes of a helper's part, at least

Events::Events(const FilterSettings &f, TextReader &i, TextWriter &o, Log &l, Scratch &s)
    : fs(f), in(i), out(o), log(l), spill(s),
      posapply(f.posapplies()), ids(f.hasids()),
      tests(f.neg.count > 0 || posapply || ids), match(f.strlists()), sbuf(new char[spillbuf])
{
	eb.state = 0;
}

// A verdict on a line: it drops the event, or it holds a positive
// string.
enum : uint8_t { vdrop = 1, vpos = 2 };

// The verdict on the text t of a line so far, whose newest piece
// begins at off; whole: the line ends there. The positive strings are
// looked for when pos is set; hs reads the header numbers.
uint8_t Events::verdict(const char *t, size_t tn, size_t off, bool whole, bool pos,
                        HeaderScan &hs) const
{
	unsigned want = (fs.neg.count > 0 ? negbit : 0u) | (posapply && pos ? posbit : 0u);
	unsigned found = want != 0 ? match.find(t, tn, want) : 0;
	if (found & negbit)
		return vdrop;
	if (ids && hs.feed(t, tn, off, whole) && chkids(fs, hs.pid(), hs.major()))
		return vdrop;
	return found & posbit ? vpos : 0;
}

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
	if (apply(verdict(t, tn, off, off == 0 && lineend, !poshit, hdr)))
		return true;
	if (!lineend)
		line.keep(t, tn);
	return false;
}

bool Events::hold(const char *p, size_t n)
{
	lastlf = p[n - 1] == '\n';
	if (eb.state < nslots) {
		int s = static_cast<int>(eb.state++);
		memcpy(eb.slot[s], p, n);
		eb.slot[s][n] = '\0';
		eb.len[s] = static_cast<uint16_t>(n);
		return true;
	}
	eb.state++;
	if (slen + n > spillbuf) {
		if (!spill.write(sbuf.get(), slen))
			return false;
		onfile = true;
		slen = 0;
	}
	memcpy(sbuf.get() + slen, p, n);
	slen += n;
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
	if (!posapply || poshit) {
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

void Events::helpers(Workers *w)
{
	if (!w || w->helpers() < 1 || !tests || !fast)
		return;
	pool = w;
	nparts = 4 * (w->helpers() + 1);
	if (nparts > maxparts)
		nparts = maxparts;
	verdicts.reset(new uint8_t[in.capacity()]());
	if (in.rereads())
		copies.reset(new char[static_cast<size_t>(w->helpers()) * in.capacity()]);
	in.watch(this);
}

// The buffer is to change: no helper may still be reading it.
void Events::changing() { pool->finish(); }

// Cuts the new bytes at line starts into parts, which the helpers judge
// while this thread goes through the lines. The first part is claimed
// at once: the reader goes on there, and may change it.
void Events::filled(char *buf, size_t end)
{
	mbase = buf;
	bounds[0] = 0;
	// Parts of a few lines cost more to hand out than to judge.
	int np = static_cast<int>(end / minpart) + 1;
	if (np > nparts)
		np = nparts;
	for (int k = 1; k < np; k++) {
		size_t x = end * static_cast<size_t>(k) / static_cast<size_t>(np);
		if (x < bounds[k - 1] + 1)
			x = bounds[k - 1] + 1;
		const char *lf = x <= end ? static_cast<const char *>(memchr(buf + x - 1, '\n', end - (x - 1)))
		                          : nullptr;
		bounds[k] = lf ? static_cast<size_t>(lf - buf) + 1 : end;
	}
	bounds[np] = end;
	parts = np;
	pool->start(markpart, this, np);
	cur = 0;
	curline = 0;
	claimed = false;
	claim();
}

// Makes sure the part the loop is in is judged, and no helper is on it.
void Events::claim()
{
	if (!claimed && cur < parts) {
		pool->claim(cur);
		claimed = true;
	}
}

// The loop is past a line; next is the byte behind its line feed.
void Events::passed(size_t next)
{
	curline++;
	while (cur < parts && next >= bounds[cur + 1]) {
		cur++;
		curline = 0;
		claimed = false;
	}
}

// A helper judges a copy of its part read again from the source, where
// it can: had it read the reader's buffer, the reader's next writes there
// would first have to take those bytes back from the helper's cache,
// which costs the reader more than the search saves.
void Events::markpart(void *ctx, int k, int who)
{
	Events &e = *static_cast<Events *>(ctx);
	const char *s = e.mbase + e.bounds[k];
	if (who > 0 && e.copies) {
		char *c = e.copies.get() + static_cast<size_t>(who - 1) * e.in.capacity();
		if (e.in.reread(c, e.bounds[k + 1] - e.bounds[k], e.bounds[k]))
			s = c;
	}
	if (e.match.multiline())
		e.markblock(k, s);
	else
		e.marklines(k, s);
}

// Whether the line of i bytes before its line feed lf is one the fast
// path takes, as TextReader::line does: CR LF, fewer than 255
// characters before them. The helpers judge only those.
static bool ordinary(const char *lf, size_t i) { return i >= 2 && i < slotsize && lf[-1] == '\r'; }

// The lines of a part, one by one.
void Events::marklines(int k, const char *s)
{
	const char *stop = s + (bounds[k + 1] - bounds[k]);
	uint8_t *v = verdicts.get() + bounds[k];
	Part &pt = part[k];
	while (s < stop) {
		const char *lf = static_cast<const char *>(memchr(s, '\n', static_cast<size_t>(stop - s)));
		if (!lf)
			return;
		size_t i = static_cast<size_t>(lf - s);
		// The tests see the line feed alone.
		if (ordinary(lf, i)) {
			memcpy(pt.line, s, i - 1);
			pt.line[i - 1] = '\n';
			pt.hdr.start();
			*v = verdict(pt.line, i, 0, true, true, pt.hdr);
		} else {
			*v = 0;
		}
		v++;
		s = lf + 1;
	}
}

namespace {

// Finds the line of a place in a text, the places asked for coming in
// order: its number, counted from 0, and its bounds.
struct LineFinder {
	const char *t, *stop;
	const char *ls, *lf;  // the line, and its line feed or null
	size_t no = 0;

	LineFinder(const char *s, const char *e) : t(s), stop(e), ls(s), lf(find(s)) {}
	const char *find(const char *p) const
	{
		return static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(stop - p)));
	}
	// Moves to the line of t[j]; false when that line has no line feed.
	bool seek(size_t j)
	{
		while (lf && t + j > lf) {
			ls = lf + 1;
			lf = find(ls);
			no++;
		}
		return lf != nullptr;
	}
	size_t end() const { return static_cast<size_t>(lf + 1 - t); }
};

}  // namespace

// The lines of a part at once: the strings are searched in the whole of
// it, and only lines with "PID" are read as headers. A line is seen with
// its CR as the line feed the tests expect there: no string holds
// either, and to a header reading both are white space.
void Events::markblock(int k, const char *s)
{
	size_t n = bounds[k + 1] - bounds[k];
	uint8_t *v = verdicts.get() + bounds[k];
	memset(v, 0, n);
	unsigned want = (fs.neg.count > 0 ? negbit : 0u) | (posapply ? posbit : 0u);
	if (want != 0) {
		LineFinder lf(s, s + n);
		unsigned lists;
		for (size_t j = 0; (j = match.next(s, n, j, want, lists)) < n;) {
			if (!lf.seek(j))
				break;
			if (lists & negbit) {
				v[lf.no] = vdrop;
				j = lf.end();
			} else {
				v[lf.no] |= vpos;
				j++;
			}
		}
	}
	if (!ids)
		return;
	LineFinder lf(s, s + n);
	for (const char *p = s; (p = HeaderScan::findpid(p, n - static_cast<size_t>(p - s)));) {
		if (!lf.seek(static_cast<size_t>(p - s)))
			break;
		size_t i = static_cast<size_t>(lf.lf - lf.ls);
		if (v[lf.no] != vdrop && ordinary(lf.lf, i)) {
			HeaderScan &hs = part[k].hdr;
			hs.start();
			if (hs.feed(lf.ls, i, 0, true) && chkids(fs, hs.pid(), hs.major()))
				v[lf.no] = vdrop;
		}
		p = s + lf.end();
	}
}

// Handles an ordinary line as it was read (CR LF kept): as piece()
// would give it, but an event made of such lines only stays in the
// reader's buffer.
Events::Status Events::rawline(char *p, size_t n)
{
	log.raw(eb.state, p, n);
	if (n == 2) {
		Status st = eb.state > 0 ? prtevent(eb.state) : ok;
		eb.state = 0;
		return st;
	}
	if (eb.state < 0)
		return ok;
	// The tests see the piece: the line feed in place of the CR.
	char *cr = p + n - 2;
	if (tests) {
		bool gone;
		if (pool) {
			claim();
			gone = apply(verdicts[bounds[cur] + curline]);
		} else {
			line.start();
			hdr.start();
			*cr = '\n';
			gone = judge(p, n - 1, true);
			*cr = '\r';
		}
		if (gone) {
			eb.state = -1;
			return drop() ? ok : spillwrite;
		}
	}
	if (eb.state == 0 || rawlen > 0) {
		if (rawlen == 0)
			rawstart = p;
		rawlen += n;
		eb.state++;
		lastlf = true;
		return ok;
	}
	*cr = '\n';
	return hold(p, n - 1) ? ok : spillwrite;
}

// Moves the raw lines of the event into the slots, before the reader's
// buffer changes.
bool Events::settle()
{
	char *r = rawstart, *e = rawstart + rawlen;
	rawlen = 0;
	eb.state = 0;
	while (r < e) {
		char *lf = static_cast<char *>(memchr(r, '\n', static_cast<size_t>(e - r)));
		lf[-1] = '\n';
		if (!hold(r, static_cast<size_t>(lf - r)))
			return false;
		r = lf + 1;
	}
	return true;
}

Events::Status Events::rdevents()
{
	eb.state = 0;
	bool linestart = true;
	char *p;
	size_t n;
	uint32_t pieces = 0;
	for (;;) {
		if (tk && (++pieces & 0x3fff) == 0)
			tk->tick(in.consumed());
		if (fast && linestart && in.line(slotsize, p, n)) {
			Status st = rawline(p, n);
			if (pool)
				passed(static_cast<size_t>(p + n - mbase));
			if (st != ok)
				return st;
			continue;
		}
		if (rawlen > 0 && !settle())
			return spillwrite;
		// piece() may change the line it takes: no helper may be on it.
		if (pool)
			claim();
		if (!in.piece(slotsize, p, n))
			break;
		if (pool && p[n - 1] == '\n')
			passed(in.offset());
		log.line(eb.state, p, n);
		bool start = linestart;
		linestart = p[n - 1] == '\n';
		// An empty line: a line feed that begins a line.
		if (start && n == 1 && p[0] == '\n') {
			Status st = eb.state > 0 ? prtevent(eb.state) : ok;
			eb.state = 0;
			if (st != ok)
				return st;
			continue;
		}
		if (eb.state < 0)
			continue;
		if (start && tests) {
			line.start();
			hdr.start();
		}
		if (tests && judge(p, n, linestart)) {
			eb.state = -1;
			if (!drop())
				return spillwrite;
			continue;
		}
		if (!hold(p, n))
			return spillwrite;
	}
	// A read error ends the text as its end does: what was read is
	// judged and written, then the error is told.
	if (eb.state > 0 && !linestart && ids && hdr.finish() &&
	    chkids(fs, hdr.pid(), hdr.major())) {
		eb.state = -1;
		if (!drop())
			return spillwrite;
	}
	Status st = eb.state > 0 ? prtevent(eb.state) : ok;
	return st == ok && in.failed() ? readerr : st;
}

}  // namespace kv
