// The help screens: three pages, each with a wait for Enter.
#include <gtest/gtest.h>

#include "cmdline/help.h"
#include "support.h"

using kvtest::FakeConsole;

namespace {

// The texts themselves are the golden cases' to check.
TEST(Help, ThreePagesEachFlushedAndEndingInAWait)
{
	FakeConsole con;
	EXPECT_EQ(kv::prthelp(con), 0);
	EXPECT_EQ(con.waits, 3);
	EXPECT_EQ(con.unflushed, 0);
	const std::string &t = con.text;
	size_t w1 = t.find("<wait>"), w2 = t.find("<wait>", w1 + 1), w3 = t.find("<wait>", w2 + 1);
	ASSERT_NE(w3, std::string::npos);
	EXPECT_GT(w1, 0u);
	EXPECT_GT(w2, w1 + 6);
	EXPECT_GT(w3, w2 + 6);
	EXPECT_EQ(w3 + 6, t.size());
}

TEST(Help, LongLineFeedsThreeWaits)
{
	FakeConsole con("12345678901234567890\nrest\n");
	kv::prthelp(con);
	EXPECT_EQ(con.taken, (std::vector<std::string>{"123456789", "012345678", "90\n"}));
}

TEST(Help, EndOfInputEndsEveryWait)
{
	FakeConsole con("");
	kv::prthelp(con);
	kv::prthelp(con);
	EXPECT_EQ(con.waits, 6);
	EXPECT_TRUE(con.taken.empty());
}

}  // namespace
