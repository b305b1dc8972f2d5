#include "filter/settings.h"

#include <cstring>

namespace kv {

FilterSettings settings;

void FilterSettings::reset() { memset(this, 0, sizeof *this); }

bool StringList::add(const char *s, size_t n)
{
	if (count >= maxstrs || n > strmax)
		return false;
	memcpy(str[count], s, n);
	str[count][n] = '\0';
	len[count] = static_cast<uint8_t>(n);
	count++;
	return true;
}

const char *findstr(const char *s, size_t n, const char *w, size_t m)
{
	if (m == 0)
		return s;
	while (n >= m) {
		const char *c = static_cast<const char *>(memchr(s, w[0], n - m + 1));
		if (!c)
			return nullptr;
		if (memcmp(c + 1, w + 1, m - 1) == 0)
			return c;
		n -= static_cast<size_t>(c - s) + 1;
		s = c + 1;
	}
	return nullptr;
}

bool StringList::any(const char *text, size_t n) const
{
	for (int i = 0; i < count; i++)
		if (findstr(text, n, str[i], len[i]))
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
