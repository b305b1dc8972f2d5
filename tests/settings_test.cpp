// The decision rules: chkids, and the string tests.
#include <gtest/gtest.h>

#include <cstring>

#include "filter/settings.h"

namespace {

kv::FilterSettings ids(std::initializer_list<int32_t> pin, std::initializer_list<int32_t> pex,
                       std::initializer_list<int32_t> min, std::initializer_list<int32_t> mex)
{
	kv::FilterSettings fs;
	fs.reset();
	for (int32_t v : pin)
		fs.pids[fs.npidin++] = v;
	for (int32_t v : pex)
		fs.pids[fs.npidex++] = v;
	for (int32_t v : min)
		fs.majors[fs.nmajin++] = v;
	for (int32_t v : mex)
		fs.majors[fs.nmajex++] = v;
	return fs;
}

struct IdCase {
	kv::FilterSettings fs;
	int32_t pid, major;
	int want;
};

TEST(Chkids, Rules)
{
	const IdCase cases[] = {
	    {ids({}, {}, {}, {}), 0x12, 0x10, 0},
	    {ids({}, {}, {}, {}), -1, 0, 0},
	    // exclusion beats inclusion across the lists
	    {ids({}, {0x2c}, {0x10}, {}), 0x2c, 0x10, 1},
	    {ids({}, {0x2c}, {0x10}, {}), 0x12, 0x10, 0},
	    {ids({}, {0x2c}, {0x10}, {}), 0x12, 0x11, 1},
	    {ids({0xc}, {}, {}, {0x10}), 0xc, 0x10, 1},
	    {ids({0xc}, {}, {}, {0x10}), 0xc, 0x11, 0},
	    {ids({0xc}, {}, {}, {0x10}), 0xd, 0x11, 1},
	    // only excluded majors
	    {ids({}, {}, {}, {1, 2}), 5, 2, 1},
	    {ids({}, {}, {}, {1, 2}), 5, 3, 0},
	    // the include lists combine with "or"
	    {ids({0xc}, {}, {0x10}, {}), 0xd, 0x10, 0},
	    {ids({0xc}, {}, {0x10}, {}), 0xc, 0x11, 0},
	    {ids({0xc}, {}, {0x10}, {}), 0xd, 0x11, 1},
	    // an entry above 0xFFFF is a value of its own
	    {ids({static_cast<int32_t>(0xFFFFFFFF)}, {}, {}, {}), -1, 0, 0},
	    {ids({0x10000}, {}, {}, {}), 0, 0, 1},
	};
	for (const IdCase &c : cases)
		EXPECT_EQ(kv::chkids(c.fs, c.pid, c.major), c.want)
		    << std::hex << "pid " << c.pid << " major " << c.major;
}

TEST(StringList, LimitsAndEmptyString)
{
	kv::StringList l{};
	EXPECT_FALSE(l.any("abc", 3));
	EXPECT_FALSE(l.add("0123456789012345678901234567890x", 32));
	for (int i = 0; i < kv::maxstrs; i++)
		ASSERT_TRUE(l.add("0123456789012345678901234567890", 31));
	EXPECT_FALSE(l.add("a", 1));
	EXPECT_EQ(l.count, kv::maxstrs);
	kv::StringList e{};
	ASSERT_TRUE(e.add("", 0));
	EXPECT_TRUE(e.any("x\n", 2));
}

}  // namespace
