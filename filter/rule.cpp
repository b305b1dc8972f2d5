#include "filter/rule.h"

#include <cstring>


namespace kv {

LineRule::LineRule(const FilterSettings &f)
    : fs(f), posapply(f.posapplies()), hasids(f.hasids()),
      any(f.neg.count > 0 || posapply || hasids),
      want((f.neg.count > 0 ? negbit : 0u) | (posapply ? posbit : 0u)), match(f.strlists()) {}

uint8_t LineRule::judge(const char *t, size_t tn, size_t off, bool last, bool pos, bool strs,
                        HeaderScan &hs) const
{
	// The header first: a header that drops the event needs no search
	// for the strings.
	if (hasids && hs.feed(t, tn, off, last) && chkids(fs, hs.pid(), hs.major()))
		return vdrop;
	unsigned w = strs ? want & (pos ? ~0u : ~posbit) : 0u;
	unsigned found = w != 0 ? match.find(t, tn, w) : 0;
	if (found & negbit)
		return vdrop;
	return found & posbit ? vpos : 0;
}

const char *LineRule::candidate(const char *s, const char *e, bool pid) const
{
	size_t n = static_cast<size_t>(e - s);
	if (pid) {
		const char *f = hasids ? HeaderScan::findpid(s, n) : nullptr;
		return f ? f : e;
	}
	if (!match.multiline())
		return s;
	unsigned lists;
	return s + (want != 0 ? match.next(s, n, 0, want, lists) : n);
}

const char *LineRule::candidate(const char *s, const char *e, const Looked &l) const
{
	// The first place found from s on, if the look knows it.
	const char *a = l.from;
	size_t k = 0;
	while (k < l.n && a + l.at[k] < s)
		k++;
	if (k == l.n && l.n == ByteLook::most)
		return candidate(s, e, false);
	const char *b = k < l.n && a + l.at[k] < e ? a + l.at[k] : e;
	if (s >= a || s >= e)
		return b;
	// Before a a string may start, and end among the bytes from a on.
	size_t n = static_cast<size_t>(e - s), before = static_cast<size_t>(a - s);
	if (n > before + match.longest())
		n = before + match.longest();
	unsigned lists;
	size_t j = match.next(s, n, 0, want, lists);
	return j < n ? s + j : b;
}

size_t LineRule::look(const char *p, size_t n, uint32_t *at) const
{
	size_t k = 0;
	unsigned lists;
	for (size_t j = 0; k < ByteLook::most && (j = match.next(p, n, j, want, lists)) < n; j++)
		at[k++] = static_cast<uint32_t>(j);
	return k;
}

}  // namespace kv
