// The string search: one string by its rarest byte, and the strings of
// both lists at once in each kind of one-pass scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "filter/match.h"
#include "guard.h"

namespace {

TEST(Findstr, Bytes)
{
	struct {
		std::string hay, w;
		long at;
	} cases[] = {
	    {"abc", "", 0},
	    {"", "", 0},
	    {"", "a", -1},
	    {"Protection", "Protection", 0},
	    {"xprotection", "Protection", -1},
	    {"aaab", "aab", 1},
	    {std::string("a\0Thread", 8), "Thread", 2},
	    {std::string("x\0y", 3), std::string("\0y", 2), 1},
	    {"abcab", "ab", 0},
	    {"ab", "abc", -1},
	    // the search starts from a rare byte inside the string
	    {"IDPID", "PID", 2},
	    {"PID", "PID", 0},
	    {"MAJOR [1]", "MAJOR", 0},
	    {"xxMAJ", "MAJOR", -1},
	    {"JMAJOR", "MAJOR", 1},
	    {"xEVENTx", "EVENT", 1},
	};
	for (auto &c : cases) {
		const char *f = kv::findstr(c.hay.data(), c.hay.size(), c.w.data(), c.w.size(),
		                            kv::anchor(c.w.data(), c.w.size()));
		EXPECT_EQ(f ? f - c.hay.data() : -1, c.at) << c.hay << " / " << c.w;
	}
}

// Every kind of scan this build and processor have, each forced; the
// scalar one is there everywhere.
std::vector<kv::Matcher::Path> paths()
{
	std::vector<kv::Matcher::Path> v;
	for (auto p : {kv::Matcher::scalar, kv::Matcher::v128, kv::Matcher::v256})
		if (kv::Matcher::has(p))
			v.push_back(p);
	return v;
}

const char *name(kv::Matcher::Path p)
{
	return p == kv::Matcher::scalar ? "scalar" : p == kv::Matcher::v128 ? "128" : "256";
}

// The first place where a string of the lists in want starts, by a plain
// search of each.
size_t plainfirst(const std::string &text, const std::vector<std::string> *strs, unsigned want)
{
	size_t first = text.size();
	for (int l = 0; l < kv::nlists; l++)
		if (want & kv::listbit(l))
			for (auto &s : strs[l])
				first = std::min(first, std::min(text.find(s), text.size()));
	return first;
}

// find() and next() find what a plain search of each string finds, for
// either list and both, with each kind of scan forced and on the best
// path; the forced kind is the one that scanned. The strings' windows
// fall anywhere in them, and up to 32 strings fill up to four sets of
// buckets.
TEST(Matcher, AgreesWithPlainSearch)
{
	std::mt19937 rng(7);
	// A blank, for windows across words; a NUL, like the scans' padding.
	const char alphabet[] = "abcT \0\n";
	auto pick = [&](size_t n, unsigned letters = 7) {
		std::string s;
		for (size_t i = 0; i < n; i++)
			s += alphabet[rng() % letters];
		return s;
	};
	// Half the rounds take strings that are not empty and hold no line
	// feed, which next() serves.
	bool lines = false;
	auto fill = [&](kv::StringList &l, std::vector<std::string> &strs) {
		l = kv::StringList{};
		strs.clear();
		int count = static_cast<int>(rng() % 17);
		for (int i = 0; i < count; i++) {
			strs.push_back(lines ? pick(1 + rng() % 8, 6)
			                     : pick(rng() % 20 == 0 ? 0 : 1 + rng() % 8));
			ASSERT_TRUE(l.add(strs.back().data(), strs.back().size()));
		}
	};
	auto ps = paths();
	int multiline = 0;
	for (int round = 0; round < 3000; round++) {
		lines = round % 2 == 1;
		kv::StringList lists[kv::nlists];
		std::vector<std::string> strs[kv::nlists];
		for (int l = 0; l < kv::nlists; l++)
			fill(lists[l], strs[l]);
		std::vector<kv::Matcher> ms;
		ms.emplace_back(std::array<const kv::StringList *, kv::nlists>{&lists[0], &lists[1]});
		for (auto p : ps) {
			ms.emplace_back(std::array<const kv::StringList *, kv::nlists>{&lists[0], &lists[1]}, p);
			ASSERT_EQ(ms.back().path(), p) << name(p);
		}
		multiline += ms[0].multiline();
		for (int j = 0; j < 10; j++) {
			std::string text = pick(rng() % 120);
			unsigned want = 1 + static_cast<unsigned>(rng() % 3);
			unsigned expect = 0;
			for (int l = 0; l < kv::nlists; l++)
				for (auto &s : strs[l])
					if ((want & kv::listbit(l)) && text.find(s) != std::string::npos)
						expect |= kv::listbit(l);
			size_t first = plainfirst(text, strs, want);
			for (auto &m : ms) {
				std::string at = std::string("round ") + std::to_string(round) + " " +
				                 (&m == &ms[0] ? "best" : name(m.path()));
				ASSERT_EQ(m.find(text.data(), text.size(), want), expect) << at;
				if (!m.multiline())
					continue;
				for (size_t from : {size_t{0}, first / 2, first}) {
					unsigned found = 0;
					ASSERT_EQ(m.next(text.data(), text.size(), from, want, found), first) << at;
					if (first == text.size())
						continue;
					// found: the lists with a string that starts there.
					unsigned there = 0;
					for (int l = 0; l < kv::nlists; l++)
						for (auto &s : strs[l])
							if ((want & kv::listbit(l)) && text.compare(first, s.size(), s) == 0)
								there |= kv::listbit(l);
					ASSERT_EQ(found, there) << at;
				}
			}
		}
	}
	EXPECT_GT(multiline, 1000);
}

// The scans read nothing beyond the text: it ends where readable memory
// ends, at every length and alignment, with the strings found at its
// very end and not found there.
TEST(Matcher, StopsAtTheTextsEnd)
{
	kv::StringList neg{}, pos{};
	const char *negs[] = {"Selector", "timed out", "ABC", "Thread", "zq"};
	for (const char *s : negs)
		ASSERT_TRUE(neg.add(s, strlen(s)));
	ASSERT_TRUE(pos.add("Protection fault at address 00", 30));
	for (auto p : paths()) {
		kv::Matcher m({&neg, &pos}, p);
		ASSERT_EQ(m.path(), p);
		for (size_t n = 0; n < 200; n++) {
			for (size_t at = 0; at < 4; at++) {
				kvtest::GuardBuf buf(n + at);
				char *t = buf.data() + at;
				memset(t, 'x', n);
				unsigned found = 7;
				ASSERT_EQ(m.next(t, n, 0, kv::negbit | kv::posbit, found), n) << name(p) << n;
				ASSERT_EQ(m.find(t, n, kv::negbit | kv::posbit), 0u) << name(p) << n;
				// A string cut by the end is no string; one whole there is.
				for (const char *s : {"zq", "Thread", "Protection fault at address 00"}) {
					size_t k = strlen(s);
					unsigned bit = s[0] == 'P' ? kv::posbit : kv::negbit;
					memset(t, 'x', n);
					if (n + 1 >= k)
						memcpy(t + n + 1 - k, s, k - 1);
					ASSERT_EQ(m.find(t, n, bit), 0u) << name(p) << " " << s << " " << n;
					if (n < k)
						continue;
					memcpy(t + n - k, s, k);
					ASSERT_EQ(m.next(t, n, 0, bit, found), n - k) << name(p) << " " << s << n;
					ASSERT_EQ(found, bit);
					ASSERT_EQ(m.find(t, n, bit), bit) << name(p) << " " << s << " " << n;
				}
			}
		}
	}
}

// A string is looked for by a window inside it: one that starts first
// but whose window lies after another string's is still the one found
// first, across the scans' blocks, and one that starts before `from` is
// not found.
TEST(Matcher, FirstStartWhateverTheWindow)
{
	kv::StringList neg{}, pos{};
	ASSERT_TRUE(neg.add("Protection fault at", 19));  // its window: after "Protection"
	ASSERT_TRUE(pos.add("tect", 4));                  // three places into it
	ASSERT_TRUE(pos.add("zq", 2));
	struct {
		size_t prot, zq, from, want;
		unsigned found;
	} cases[] = {
	    {120, 290, 0, 120, kv::negbit},
	    {20, 290, 0, 20, kv::negbit},
	    {30, 290, 0, 30, kv::negbit},
	    {0, 290, 0, 0, kv::negbit},
	    {120, 110, 0, 110, kv::posbit},
	    {120, 290, 121, 123, kv::posbit},
	    {120, 290, 124, 290, kv::posbit},
	};
	for (auto p : paths()) {
		kv::Matcher m({&neg, &pos}, p);
		for (auto &c : cases) {
			std::string t(300, 'x');
			memcpy(&t[c.prot], "Protection fault at", 19);
			memcpy(&t[c.zq], "zq", 2);
			unsigned found = 0;
			EXPECT_EQ(m.next(t.data(), t.size(), c.from, kv::negbit | kv::posbit, found), c.want)
			    << name(p) << " " << c.prot << " from " << c.from;
			EXPECT_EQ(found, c.found) << name(p) << " " << c.prot << " from " << c.from;
		}
	}
}

// The strings at once find each of 32 strings of both lists wherever it
// stands in a long text, in the list it belongs to; many strings share
// a bucket, and their first bytes are alike.
TEST(Matcher, ManyStringsInLongText)
{
	kv::StringList lists[kv::nlists] = {};
	std::vector<std::string> strs[kv::nlists];
	for (int l = 0; l < kv::nlists; l++)
		for (int i = 0; i < kv::maxstrs; i++) {
			strs[l].push_back(std::string(l ? "Pro" : "Sel") + char('a' + i) +
			                  std::string(static_cast<size_t>(i), '-') + "|");
			ASSERT_TRUE(lists[l].add(strs[l].back().data(), strs[l].back().size()));
		}
	std::string base(5000, ' ');
	for (size_t i = 0; i < base.size(); i += 7)
		base.replace(i, 4, i % 2 ? "Selz" : "Prox");
	for (auto p : paths()) {
		kv::Matcher m({&lists[0], &lists[1]}, p);
		unsigned found;
		ASSERT_EQ(m.next(base.data(), base.size(), 0, kv::negbit | kv::posbit, found), base.size());
		for (int l = 0; l < kv::nlists; l++)
			for (size_t i = 0; i < strs[l].size(); i++) {
				std::string t = base;
				size_t at = 1000 + 131 * i;
				t.replace(at, strs[l][i].size(), strs[l][i]);
				ASSERT_EQ(m.next(t.data(), t.size(), 0, kv::negbit | kv::posbit, found), at)
				    << name(p) << " " << strs[l][i];
				EXPECT_EQ(found, kv::listbit(l));
				EXPECT_EQ(m.find(t.data(), t.size(), kv::listbit(1 - l)), 0u);
				EXPECT_EQ(m.next(t.data(), t.size(), at + 1, kv::negbit | kv::posbit, found), t.size());
			}
	}
}

}  // namespace
