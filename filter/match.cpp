#include "filter/match.h"

#include <cstring>

#include "platform/bytes.h"

namespace kv {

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

// Where the one-pass scan looks for a string: the window of its bytes
// least common in trace text, a blank between a word's end and the next
// word's start counting as less common than the bytes of one word (the
// start of a string often is a word the trace is full of).
static uint8_t window(const char *w, size_t m)
{
	size_t best = 0;
	int least = 1 << 30;
	constexpr size_t span = Teddy::span;
	for (size_t k = 0; k + span <= m; k++) {
		int c = 0;
		bool across = false;  // a blank between two other bytes
		for (size_t j = 0; j < span; j++) {
			c += common(w[k + j]);
			across = across || (j > 0 && j + 1 < span && w[k + j] == ' ' &&
			                    w[k + j - 1] != ' ' && w[k + j + 1] != ' ');
		}
		if (across)
			c -= 3;
		if (c < least) {
			least = c;
			best = k;
		}
	}
	return static_cast<uint8_t>(best);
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

Matcher::Matcher(std::array<const StringList *, nlists> lists, Path path)
    : list(lists), choose(path == best)
{
	const char *strs[Teddy::most];
	uint8_t lens[Teddy::most], tags[Teddy::most], at[Teddy::most];
	int n = 0;
	for (int l = 0; l < nlists; l++) {
		for (int i = 0; i < lst(l).count; i++, n++) {
			strs[n] = lst(l).str[i];
			lens[n] = lst(l).len[i];
			tags[n] = static_cast<uint8_t>(l);
			at[n] = window(strs[n], lens[n]);
			maxlen = lens[n] > maxlen ? lens[n] : maxlen;
			if (lens[n] == 0)
				all |= listbit(l);
			if (memchr(strs[n], '\r', lens[n]) || memchr(strs[n], '\n', lens[n]))
				multi = false;
		}
	}
	multi = multi && all == 0;
	teddy.build(strs, lens, tags, at, n, path == best ? Teddy::best() : kind(path));
}

size_t Matcher::next(const char *t, size_t n, size_t from, unsigned want, unsigned &lists) const
{
	return teddy.next(t, n, from, want, lists);
}

unsigned Matcher::find(const char *t, size_t n, unsigned want) const
{
	unsigned found = all & want;
	want &= ~found;
	int strs = 0;
	for (int l = 0; l < nlists; l++)
		strs += want & listbit(l) ? lst(l).count : 0;
	if (choose && !onepass(strs)) {
		for (int l = 0; l < nlists; l++)
			if ((want & listbit(l)) && lst(l).any(t, n))
				found |= listbit(l);
		return found;
	}
	unsigned lists;
	for (size_t j = 0; want != 0 && (j = teddy.next(t, n, j, want, lists)) < n; j++) {
		found |= lists;
		want &= ~lists;
	}
	return found;
}

}  // namespace kv
