// The one-pass search for the strings of both lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "filter/match.h"

namespace {

// The one-pass search finds what a plain search of each string finds,
// for either list and both, with the SIMD prefilter (where the processor
// has one) and without it; and next() finds the first place where a
// string starts, in a text of many lines.
TEST(Matcher, AgreesWithPlainSearch)
{
	int vector = 0;  // rounds the prefilter served
	std::mt19937 rng(7);
	const char alphabet[] = "abcT\0\n";
	auto pick = [&](size_t n) {
		std::string s;
		for (size_t i = 0; i < n; i++)
			s += alphabet[rng() % 6];
		return s;
	};
	size_t minlen = 1;
	auto fill = [&](kv::StringList &l, std::vector<std::string> &strs) {
		l = kv::StringList{};
		strs.clear();
		int count = static_cast<int>(rng() % 17);
		for (int i = 0; i < count; i++) {
			strs.push_back(pick(rng() % 20 == 0 && minlen == 1 ? 0 : minlen + rng() % 5));
			ASSERT_TRUE(l.add(strs.back().data(), strs.back().size()));
		}
	};
	// Half the rounds take strings of three bytes or more, which the
	// SIMD prefilter serves, on texts long enough for it.
	for (int round = 0; round < 6000; round++) {
		bool three = round % 2 == 1;
		minlen = three ? 3 : 1;
		kv::StringList a, b;
		std::vector<std::string> sa, sb;
		fill(a, sa);
		fill(b, sb);
		kv::Matcher m({&a, &b}), scalar({&a, &b}, kv::Matcher::scalar);
		ASSERT_FALSE(scalar.multiline());
		vector += m.multiline();
		for (int j = 0; j < 10; j++) {
			std::string text = pick(rng() % (three ? 200 : 40));
			auto has = [&](const std::vector<std::string> &v) {
				for (auto &s : v)
					if (text.find(s) != std::string::npos)
						return true;
				return false;
			};
			unsigned want = 1 + static_cast<unsigned>(rng() % 3);
			unsigned expect = ((want & kv::negbit) && has(sa) ? kv::negbit : 0u) |
			                  ((want & kv::posbit) && has(sb) ? kv::posbit : 0u);
			ASSERT_EQ(m.find(text.data(), text.size(), want), expect) << "round " << round;
			ASSERT_EQ(scalar.find(text.data(), text.size(), want), expect) << "round " << round;
			if (!m.multiline())
				continue;
			size_t first = text.size();
			for (int l = 0; l < kv::nlists; l++) {
				if (!(want & kv::listbit(l)))
					continue;
				for (auto &str : l == kv::neglist ? sa : sb)
					first = std::min(first, text.find(str) == std::string::npos ? text.size()
					                                                          : text.find(str));
			}
			for (size_t from : {size_t{0}, first / 2}) {
				unsigned lists = 0;
				size_t at = m.next(text.data(), text.size(), std::min(from, first), want, lists);
				ASSERT_EQ(at, first) << "round " << round << " from " << from;
			}
		}
	}
	testing::Test::RecordProperty("prefilter_rounds", vector);
}

}  // namespace
