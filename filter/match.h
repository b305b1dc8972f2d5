// The string search: one string by its rarest byte, and the strings of
// the lists (up to 16 strings each) at once in one pass (filter/teddy.h),
// so that a text is scanned once however many strings there are.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "filter/settings.h"
#include "filter/teddy.h"

namespace kv {

// The first place of w (m bytes) in s (n bytes), or null; a is w's
// anchor (anchor()): the place in w of its least common byte in trace
// text, where the search looks first.
const char *findstr(const char *s, size_t n, const char *w, size_t m, size_t a);
size_t anchor(const char *w, size_t m);

class Matcher {
public:
	// How the text is scanned: the fastest way there is here, or always
	// with one kind of the one-pass scan (for tests of each; scalar is
	// there everywhere, v128 and v256 where has() says so).
	enum Path { scalar = Teddy::scalar, v128 = Teddy::v128, v256 = Teddy::v256, best };

	// Whether the build and the processor have the path.
	static bool has(Path p) { return p == best || Teddy::has(kind(p)); }

	// List l answers to listbit(l).
	explicit Matcher(std::array<const StringList *, nlists> lists, Path path = best);
	// The kind of one-pass scan in use.
	Path path() const { return static_cast<Path>(teddy.kind()); }
	// Which of the lists in want have a string in text, as their bits.
	unsigned find(const char *t, size_t n, unsigned want) const;
	// Whether a string found by next() in a text of many lines lies in
	// one line, and is found in that line alone as well: no string is
	// empty or holds a CR or a line feed.
	bool multiline() const { return multi; }
	// The length of the longest string.
	size_t longest() const { return maxlen; }
	// The first place from `from` on in t (n bytes) where a string of the
	// lists in want starts, its lists in lists; n when there is none.
	size_t next(const char *t, size_t n, size_t from, unsigned want, unsigned &lists) const;

private:
	// Whether find() on the best path scans for strs strings in one pass:
	// with fewer, a search of each string by its rarest byte is faster.
	static constexpr bool onepass(int strs) { return strs > 2; }
	static Teddy::Kind kind(Path p) { return static_cast<Teddy::Kind>(p); }
	const StringList &lst(int l) const { return *list[static_cast<size_t>(l)]; }

	std::array<const StringList *, nlists> list;
	unsigned all = 0;  // the lists with an empty string
	bool multi = true;
	size_t maxlen = 0;
	bool choose;  // find() takes the faster way for the strings wanted
	Teddy teddy;
};

}  // namespace kv
