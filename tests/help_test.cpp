// The help screens: three pages, each with a wait for Enter.
#include <gtest/gtest.h>

#include "cmdline/help.h"
#include "support.h"

using kvtest::FakeConsole;

namespace {

TEST(Help, ThreePagesEachEndingInAWait)
{
	FakeConsole con;
	EXPECT_EQ(kv::prthelp(con), 0);
	EXPECT_EQ(con.waits, 3);
	const std::string &t = con.text;
	size_t w1 = t.find("<wait>"), w2 = t.find("<wait>", w1 + 1), w3 = t.find("<wait>", w2 + 1);
	EXPECT_EQ(t.substr(0, 63), "\nKelvaro 0.7 reads formatted trace data saved by VOSKADER, and\n");
	EXPECT_EQ(t.substr(w1 - 36, 36), "Examples follow, please press enter.");
	EXPECT_EQ(t.substr(w2 - 48, 48), "Program logic follows. Please press enter.\n\n\n\n\n\n");
	EXPECT_EQ(t.substr(w3 - 19), "Please press enter.<wait>");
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
