#include "filter/rule.h"

#include <cstring>

#include "platform/bytes.h"
#include "platform/textin.h"

namespace kv {

LineRule::LineRule(const FilterSettings &f)
    : fs(f), posapply(f.posapplies()), hasids(f.hasids()),
      any(f.neg.count > 0 || posapply || hasids),
      want((f.neg.count > 0 ? negbit : 0u) | (posapply ? posbit : 0u)), match(f.strlists()) {}

uint8_t LineRule::judge(const char *t, size_t tn, size_t off, bool whole, bool pos,
                        HeaderScan &hs) const
{
	unsigned w = want & (pos ? ~0u : ~posbit);
	unsigned found = w != 0 ? match.find(t, tn, w) : 0;
	if (found & negbit)
		return vdrop;
	if (hasids && hs.feed(t, tn, off, whole) && chkids(fs, hs.pid(), hs.major()))
		return vdrop;
	return found & posbit ? vpos : 0;
}

void LineRule::block(const char *s, size_t n, uint8_t *v) const
{
	memset(v, 0, n);
	if (match.multiline())
		whole(s, n, v);
	else
		lines(s, n, v);
}

// The lines one by one, each as the loop's tests see it: with the line
// feed alone in place of CR LF.
void LineRule::lines(const char *s, size_t n, uint8_t *v) const
{
	char line[piecebuf];
	HeaderScan hs;
	for (size_t at = 0, j = 0; at < n; j++) {
		const char *lf = findbyte(s + at, '\n', n - at);
		if (!lf)
			return;
		size_t i = static_cast<size_t>(lf - (s + at));
		if (ordinary(lf, i)) {
			memcpy(line, s + at, i - 1);
			line[i - 1] = '\n';
			hs.start();
			v[j] = judge(line, i, 0, true, true, hs);
		}
		at += i + 1;
	}
}

namespace {

// Finds the line of a place in a text, the places asked for coming in
// order: its number (from 0), its start and its line feed.
struct LineFinder {
	const char *t, *stop;
	const char *ls, *lf;  // the line, and its line feed or null
	size_t no = 0;

	LineFinder(const char *s, const char *e) : t(s), stop(e), ls(s), lf(find(s)) {}
	const char *find(const char *p) const
	{
		return findbyte(p, '\n', static_cast<size_t>(stop - p));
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
	size_t at() const { return static_cast<size_t>(lf - t); }  // the line feed's place
};

}  // namespace

// The lines of the block at once: the strings are searched in the whole
// of it, and only lines with "PID" are read as headers. That finds what
// the lines one by one would: no string is empty or holds a CR or a line
// feed (multiline()), so a string found lies within one line, and to a
// header reading the CR before the line feed is white space as the line
// feed is.
void LineRule::whole(const char *s, size_t n, uint8_t *v) const
{
	if (want != 0) {
		LineFinder lf(s, s + n);
		unsigned lists;
		for (size_t j = 0; (j = match.next(s, n, j, want, lists)) < n;) {
			if (!lf.seek(j))
				break;
			if (!ordinary(lf.lf, static_cast<size_t>(lf.lf - lf.ls))) {
				j = lf.at() + 1;
			} else if (lists & negbit) {
				v[lf.no] = vdrop;
				j = lf.at() + 1;
			} else {
				v[lf.no] |= vpos;
				j++;
			}
		}
	}
	if (!hasids)
		return;
	LineFinder lf(s, s + n);
	HeaderScan hs;
	for (const char *p = s; (p = HeaderScan::findpid(p, n - static_cast<size_t>(p - s)));) {
		if (!lf.seek(static_cast<size_t>(p - s)))
			break;
		size_t i = static_cast<size_t>(lf.lf - lf.ls);
		if (v[lf.no] != vdrop && ordinary(lf.lf, i)) {
			hs.start();
			if (hs.feed(lf.ls, i, 0, true) && chkids(fs, hs.pid(), hs.major()))
				v[lf.no] = vdrop;
		}
		p = lf.lf + 1;
	}
}

}  // namespace kv
