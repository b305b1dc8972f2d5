#include "filter/settings.h"

#include <cstring>

#include "filter/match.h"

namespace kv {

FilterSettings settings;

void FilterSettings::reset() { memset(this, 0, sizeof *this); }

bool StringList::add(const char *s, size_t n, const char *t)
{
	if (!t)
		t = s;
	size_t tn = t == s ? n : strlen(t);
	if (count >= maxstrs || n > strmax || tn > utf8max(strmax))
		return false;
	memcpy(typed[count], t, tn);
	typed[count][tn] = '\0';
	memcpy(str[count], s, n);
	str[count][n] = '\0';
	len[count] = static_cast<uint8_t>(n);
	anc[count] = static_cast<uint8_t>(anchor(s, n));
	count++;
	return true;
}

bool StringList::any(const char *text, size_t n) const
{
	for (int i = 0; i < count; i++)
		if (findstr(text, n, str[i], len[i], anc[i]))
			return true;
	return false;
}

static bool inlist(const int32_t *v, int32_t n, int32_t x)
{
	for (int32_t i = 0; i < n; i++)
		if (v[i] == x)
			return true;
	return false;
}

int chkids(const FilterSettings &fs, int32_t pid, int32_t major)
{
	if (inlist(fs.pids, fs.npidex, pid))
		return 1;
	if (inlist(fs.majors, fs.nmajex, major))
		return 1;
	if (inlist(fs.pids, fs.npidin, pid))
		return 0;
	if (inlist(fs.majors, fs.nmajin, major))
		return 0;
	return fs.npidin + fs.nmajin != 0 ? 1 : 0;
}

}  // namespace kv
