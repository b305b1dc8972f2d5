#include "filter/rule.h"

#include <cstring>


namespace kv {

LineRule::LineRule(const FilterSettings &f)
    : fs(f), posapply(f.posapplies()), hasids(f.hasids()),
      any(f.neg.count > 0 || posapply || hasids),
      want((f.neg.count > 0 ? negbit : 0u) | (posapply ? posbit : 0u)), match(f.strlists()) {}

uint8_t LineRule::judge(const char *t, size_t tn, size_t off, bool last, bool pos,
                        HeaderScan &hs) const
{
	unsigned w = want & (pos ? ~0u : ~posbit);
	unsigned found = w != 0 ? match.find(t, tn, w) : 0;
	if (found & negbit)
		return vdrop;
	if (hasids && hs.feed(t, tn, off, last) && chkids(fs, hs.pid(), hs.major()))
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

}  // namespace kv
