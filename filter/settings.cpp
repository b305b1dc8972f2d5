#include "filter/settings.h"

#include <cstring>

#include "platform/bytes.h"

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

// How common a byte is in trace text: lower-case letters and blanks most,
// then hexadecimal digits, then the other capitals but the rare ones.
static int common(char c)
{
	if ((c >= 'a' && c <= 'z') || c == ' ')
		return 3;
	if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))
		return 2;
	if (c >= 'G' && c <= 'Z' && !strchr("IJKQVWXYZ", c))
		return 1;
	return 0;
}

size_t anchor(const char *w, size_t m)
{
	size_t a = 0;
	for (size_t i = 1; i < m && common(w[a]) > 0; i++)
		if (common(w[i]) < common(w[a]))
			a = i;
	return a;
}

const char *findstr(const char *s, size_t n, const char *w, size_t m, size_t a)
{
	if (m == 0)
		return s;
	if (n < m)
		return nullptr;
	// Look for the string's least common byte, then compare the rest.
	const char *p = s + a;
	const char *last = s + (n - m) + a;  // the last place the byte can be
	while (p <= last) {
		const char *c = findbyte(p, w[a], static_cast<size_t>(last - p) + 1);
		if (!c)
			return nullptr;
		if (memcmp(c - a, w, m) == 0)
			return c - a;
		p = c + 1;
	}
	return nullptr;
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
