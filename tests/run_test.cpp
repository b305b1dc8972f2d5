// The run's own units: the settings report and the progress line.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cmdline/parse.h"
#include "run/progress.h"
#include "run/report.h"
#include "support.h"

namespace {

// The report names each id and each string as it was typed, which may
// not be the bytes searched for (another code page).
TEST(Report, ShowsIdsAndStringsAsTyped)
{
	auto fs = std::make_unique<kv::FilterSettings>();
	fs->reset();
	kvtest::FakeConsole con;
	for (const char *p : {"-ip2c", "-ip1f", "-xm10"})
		ASSERT_EQ(kv::doparm(*fs, p, con), 0) << p;
	ASSERT_TRUE(fs->pos.add("\xe9t\xe9", 3, "\xc3\xa9t\xc3\xa9"));
	ASSERT_TRUE(fs->neg.add("Thread", 6));
	kv::report(con, *fs);
	EXPECT_EQ(con.text, "processes included: 2c 1f\n"
	                    "major events excluded: 10\n"
	                    "string(s) which MUST be present:\n\"\xc3\xa9t\xc3\xa9\"\n"
	                    "string(s) which MUST NOT be present:\n\"Thread\"\n");
}

// One record of the messages and of what the status line does.
struct Screen : kv::Console, kv::StatusLine {
	std::string rec;
	void put(const char *s, size_t n) override { rec.append(s, n); }
	void flush() override {}
	void wait() override { rec += "<wait>"; }
	// The percent alone: a speed follows once a stretch of time has gone.
	void show(const char *s, size_t n) override { rec += "[" + std::string(s, n).substr(0, 5) + "]"; }
	void erase() override { rec += "[erase]"; }
};

// A long run's input: 1 GiB.
constexpr int64_t gib = int64_t{1} << 30;

// A message never lands on the progress line: the line is erased first,
// once, and drawn again at the next tick.
TEST(Progress, ErasedBeforeEachMessage)
{
	Screen scr;
	kv::Progress p(scr, gib, &scr);
	ASSERT_TRUE(p.drawing());
	p.tick(gib / 2);
	kv::say(p, "one\n");
	kv::say(p, "two\n");
	p.tick(gib);
	p.clear();
	p.clear();
	p.wait();
	EXPECT_EQ(scr.rec, "[  50%][erase]one\ntwo\n[ 100%][erase]<wait>");
}

// Only an input of more than 64 MiB gets a line, and only where there is
// a terminal for it: otherwise messages pass as they are.
TEST(Progress, OnlyLongRunsOnATerminal)
{
	const struct {
		int64_t size;
		bool terminal;
		bool drawn;
	} cases[] = {
	    {gib, false, false},
	    {int64_t{64} << 20, true, false},
	    {(int64_t{64} << 20) + 1, true, true},
	    {1 << 20, true, false},
	    {-1, true, false},  // a pipe: no size
	};
	for (const auto &c : cases) {
		Screen scr;
		kv::Progress p(scr, c.size, c.terminal ? &scr : nullptr);
		EXPECT_EQ(p.drawing(), c.drawn) << c.size;
		p.tick(c.size > 0 ? static_cast<uint64_t>(c.size) : 1000);
		kv::say(p, "one\n");
		p.clear();
		EXPECT_EQ(scr.rec, c.drawn ? "[ 100%][erase]one\n" : "one\n") << c.size;
	}
}

}  // namespace
