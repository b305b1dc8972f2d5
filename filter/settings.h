// What the user asks of one run, and the rules that keep or drop events.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace kv {

constexpr int maxids = 16;      // entries of a number list
constexpr int maxstrs = 16;     // strings of one kind
constexpr size_t strmax = 31;   // characters of a string
constexpr size_t namemax = 255; // characters of a file name
// Bytes of a name or string of that many characters in UTF-8, in which
// a system with a Unicode command line hands them over.
constexpr size_t utf8max(size_t chars) { return 4 * chars; }

// Strings searched for in text, byte for byte.
struct StringList {
	char str[maxstrs][strmax + 1];  // the bytes searched for
	char typed[maxstrs][utf8max(strmax) + 1];  // each as typed, for the report
	uint8_t len[maxstrs];
	uint8_t anc[maxstrs];  // each string's anchor (filter/match.h)
	int32_t count;

	// Adds the n bytes of s, typed as the text `typed` (s itself when
	// null); false when the list is full or a text is too long.
	bool add(const char *s, size_t n, const char *typed = nullptr);
	// Whether any of the strings occurs in text.
	bool any(const char *text, size_t n) const;
};

// The string lists, by number; a search answers with their bits.
enum : int { neglist, poslist, nlists };
constexpr unsigned listbit(int l) { return 1u << l; }
constexpr unsigned negbit = listbit(neglist);  // strings that must not be present
constexpr unsigned posbit = listbit(poslist);  // strings of which one must be

struct FilterSettings {
	char input[utf8max(namemax) + 1];
	char output[utf8max(namemax) + 1];
	int32_t pids[maxids];
	int32_t npidin;
	int32_t npidex;
	int32_t majors[maxids];
	int32_t nmajin;
	int32_t nmajex;
	StringList pos;
	StringList neg;

	void reset();
	// The string lists in the order of their numbers.
	std::array<const StringList *, nlists> strlists() const { return {&neg, &pos}; }
	// Whether the positive strings decide which events pass.
	bool posapplies() const { return pos.count > 0 && npidin + nmajin == 0; }
	// Whether chkids can drop anything.
	bool hasids() const { return npidin + npidex + nmajin + nmajex > 0; }
};

// The settings of this run, filled by the command line.
extern FilterSettings settings;

// 1 when an event with this process id and major code is dropped.
int chkids(const FilterSettings &fs, int32_t pid, int32_t major);

}  // namespace kv
