// Event processing on memory streams: grouping, the rules, long lines,
// long events, the log, and failures.
#include <gtest/gtest.h>

#include "cmdline/parse.h"
#include "filter/events.h"
#include "reference.h"
#include "runev.h"
#include "support.h"
#include "testname.h"

using kvtest::FakeConsole;
using kvtest::MemSpill;
using kvtest::MemSink;
using kvtest::MemSource;
using kvtest::crlf;

namespace {

kv::FilterSettings parms(const std::vector<const char *> &args)
{
	kv::FilterSettings fs;
	fs.reset();
	FakeConsole con;
	for (const char *a : args)
		EXPECT_EQ(kv::doparm(fs, a, con), 0) << a;
	return fs;
}

using Opts = kvtest::EvOpts;
using Result = kvtest::EvRun;

Result process(const kv::FilterSettings &fs, const std::string &raw, const Opts &o = {})
{
	return kvtest::runev(fs, raw, o);
}

const std::string hdr12 = "EVENT Create PID [0012] MAJOR [0010] MINOR [0001]\n";
const std::string hdr13 = "EVENT Delete PID [0013] MAJOR [0011] MINOR [0002]\n";

struct Case {
	const char *name;
	std::vector<const char *> args;
	std::string in;    // written with line feeds, read with CR LF
	std::string want;  // likewise
	int64_t count;
};

std::string rep(char c, size_t n) { return std::string(n, c); }

const Case evcases[] = {
    {"no settings", {}, "\n\nA1\nA2\n\n\n\nB1\n", "A1\nA2\n\nB1\n\n", 2},
    {"one event without empty line", {}, "A\nB\n", "A\nB\n\n", 1},
    {"empty input", {}, "", "", 0},
    {"only empty lines", {}, "\n\n\n", "", 0},
    {"last line without line feed", {}, "A\nB", "A\nB\n\n", 1},
    {"excluded pid drops lines before the header", {"-xp12"},
     "before\n" + hdr12 + "after\n\n" + hdr13, hdr13 + "\n", 1},
    {"included pid", {"-ip12"}, hdr12 + "\n" + hdr13 + "\n", hdr12 + "\n", 1},
    {"included major or pid", {"-ip13", "-im10"}, hdr12 + "\n" + hdr13 + "\n",
     hdr12 + "\n" + hdr13 + "\n", 2},
    {"event without header passes includes", {"-ip13"}, hdr12 + "\nX\n", "X\n\n", 1},
    {"exclusion beats inclusion", {"-ip12", "-xm10"}, hdr12 + "\n", "", 0},
    {"header needs all three words", {"-xp12"}, "EVENT PID [0012]\n", "EVENT PID [0012]\n\n", 1},
    {"no bracket after PID", {"-xp12"}, "EVENT PID 0012 MAJOR [0010]\n",
     "EVENT PID 0012 MAJOR [0010]\n\n", 1},
    {"first PID decides", {"-xp12"}, "EVENT PID: PID [0012] MAJOR [0010]\n",
     "EVENT PID: PID [0012] MAJOR [0010]\n\n", 1},
    {"words in any order", {"-xp12"}, "MAJOR [10] x PID[12] EVENT\n", "", 0},
    {"white space and prefix", {"-xp12", "-xm1f"}, "EVENT PID \t[ 0x12 MAJOR [0010]\n", "", 0},
    {"four characters at most", {"-xp1234"}, "EVENT PID [12345] MAJOR [1]\n", "", 0},
    {"negative number", {"-xp-12"}, "EVENT PID [-12] MAJOR [1]\n", "", 0},
    {"header in a later line", {"-ip13"}, "a\nb\n" + hdr13 + "c\n", "a\nb\n" + hdr13 + "c\n\n", 1},
    {"negative string in the last line", {"!Thread"}, "A\nB Thread\n\nC\n", "C\n\n", 1},
    {"negative string is case-sensitive", {"!Thread"}, "A thread\n", "A thread\n\n", 1},
    {"empty negative string drops everything", {"!"}, "A\n\nB\n", "", 0},
    {"positive string", {"=Protection"}, "A\nProtection fault\n\nB protection\n\nC\n",
     "A\nProtection fault\n\n", 1},
    {"empty positive string passes all", {"="}, "A\n\nB\n", "A\n\nB\n\n", 2},
    {"positive strings ignored with includes", {"=Protection", "-im11"},
     hdr13 + "\n" + hdr12, hdr13 + "\n", 1},
    {"negative beats positive", {"=Prot", "!Thread"}, "Prot\nThread\n\nProt\n", "Prot\n\n", 1},
    {"negative behind positive in one line", {"=Prot", "!Thread"}, "Prot Thread\n\nProt\n",
     "Prot\n\n", 1},
    {"negative string in each of two events", {"!Thread"}, "A Thread\n\nThread\n\nB\n", "B\n\n", 1},
    {"positive strings in many lines", {"=Prot", "=fault", "=xyz"},
     "a\nProt\nfault Prot\n\nb\n\nc xyz\n", "a\nProt\nfault Prot\n\nc xyz\n\n", 2},
    // the first line of a text is read on its own; these are about the lines after it
    {"header number ending its line", {"-xm10"}, "A\n\nEVENT PID [1] MAJOR [10\n\nB\n",
     "A\n\nB\n\n", 2},
    {"header and negative string in one line", {"-xp12", "!Thread"},
     "A\n\nEVENT PID [13] MAJOR [1] Thread\n\n" + hdr12 + "\nC\n", "A\n\nC\n\n", 2},
    {"negative behind positive in a later line", {"=Prot", "!Thread"},
     "A\n\nProt Thread\n\nProt\n", "Prot\n\n", 1},
    {"nul bytes kept and searched past", {"!Thread"},
     std::string("a\0b\n\nx\0Thread\n", 14), std::string("a\0b\n\n", 5), 1},
    {"lone cr kept", {}, "a\rb\n", "a\rb\n\n", 1},
    {"final ctrl-z is no text", {}, "A\n\nB\x1a", "A\n\nB\n\n", 2},
    {"final ctrl-z ending a full piece", {}, "A\n\n" + rep('z', 254) + "\x1a",
     "A\n\n" + rep('z', 254) + "\n\n", 2},
    {"ctrl-z inside the text kept", {}, "A\x1a\nB\n", "A\x1a\nB\n\n", 1},
    // long lines: the tests see the whole line
    {"300 characters written whole", {}, rep('x', 300) + "\nB\n", rep('x', 300) + "\nB\n\n", 1},
    {"negative string across the cut", {"!Thread"}, rep('x', 252) + "Thread\n\nB\n", "B\n\n", 1},
    {"positive string across the cut", {"=Thread"}, rep('x', 252) + "Thread\n\nB\n",
     rep('x', 252) + "Thread\n\n", 1},
    {"positive string in the third piece", {"=Thread"}, rep('x', 600) + "Thread\n\nB\n",
     rep('x', 600) + "Thread\n\n", 1},
    {"255 characters do not end the event", {}, rep('x', 255) + "\nB\n\nC\n",
     rep('x', 255) + "\nB\n\nC\n\n", 2},
    {"header word across the cut", {"-xp12"},
     "EVENT " + rep('x', 247) + "PID [12] MAJOR [10]\n\nB\n", "B\n\n", 1},
    {"header number across the cut", {"-xp1234"},
     "EVENT MAJOR [1] " + rep('x', 234) + "PID [12" + "34]\n\nB\n", "B\n\n", 1},
    {"header number read to its end", {"-xp12"},
     "EVENT MAJOR [1] " + rep('x', 234) + "PID [12" + "34]\n", "EVENT MAJOR [1] " + rep('x', 234) + "PID [1234]\n\n", 1},
    {"header words in later pieces", {"-xm10"},
     "PID [1] MAJOR [10] " + rep('x', 500) + " EVENT\n\nB\n", "B\n\n", 1},
    {"header ending the input", {"-xp12"}, "EVENT MAJOR [10] PID [12", "", 0},
    // a dropped event goes on to an empty line, past what only looks like one
    {"dropped event goes on past 255 characters", {"!Thread"},
     "Thread\n" + rep('x', 255) + "\nB\n\nC\n", "C\n\n", 1},
    {"dropped event goes on past 510 characters", {"!Thread"},
     "Thread\n" + rep('x', 100) + "\n" + rep('x', 510) + "\nB\n\nC\n", "C\n\n", 1},
    {"dropped event of many lines", {"!Thread"},
     "Thread\n" + rep('a', 10) + "\n" + rep('b', 100) + "\n\nB\n\n" + rep('y', 200) + "\n",
     "B\n\n" + rep('y', 200) + "\n\n", 2},
    {"dropped event goes on past a line of a cr", {"!Thread"},
     "Thread\n" + rep('x', 150) + "\n\r\nB\n\nC\n", "C\n\n", 1},
    {"bracket ending the input", {"-xp12"}, "EVENT MAJOR [10] PID [", "EVENT MAJOR [10] PID [\n\n", 1},
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class Process : public testing::TestWithParam<Case> {};

TEST_P(Process, WritesKeptEvents)
{
	const Case &c = GetParam();
	kv::FilterSettings fs = kv::FilterSettings();
	fs.reset();
	{
		FakeConsole con;
		for (const char *a : c.args)
			ASSERT_EQ(kv::doparm(fs, a, con), 0) << a;
	}
	// Every way of running gives the same: writing on threads or in the
	// loop, a reader's buffer of 512 bytes, which long lines and events
	// fill, and going without a log, where dropped
	// events are passed over unread. Behind empty lines, which add
	// nothing to the output, the case's lines come after others, where
	// ordinary lines take their own path, and across the reader's buffers.
	const struct {
		bool threads;
		size_t bufsize;
		bool nolog;
		const char *what;
	} ways[] = {
	    {false, 4096, false, "alone"},
	    {true, 4096, false, "writing on threads"},
	    {false, 512, false, "a small buffer"},
	    {false, 4096, true, "no log"},
	    {true, 512, true, "writing on threads, a small buffer, no log"},
	};
	for (size_t empties : {size_t{0}, size_t{1}, size_t{2040}}) {
		std::string raw;
		for (size_t i = 0; i < empties; i++)
			raw += "\r\n";
		raw += crlf(c.in);
		for (const auto &w : ways) {
			for (size_t chunk : {size_t{1}, size_t{3}, size_t{100}, size_t{1} << 20}) {
				Opts o;
				o.chunk = chunk;
				o.threads = w.threads;
				o.bufsize = w.bufsize;
				o.nolog = w.nolog;
				Result r = process(fs, raw, o);
				EXPECT_EQ(r.st, kv::Events::ok);
				EXPECT_EQ(r.out, crlf(c.want))
				    << "chunk " << chunk << ", " << w.what << ", behind " << empties << " empty lines";
				EXPECT_EQ(r.count, c.count);
				EXPECT_EQ(r.msgs, "");
			}
		}
	}
}

INSTANTIATE_TEST_SUITE_P(Events, Process, testing::ValuesIn(evcases), kvtest::casename<Case>);

TEST(Log, RecordsEveryPieceAndEveryEmit)
{
	kv::FilterSettings fs = parms({"=Protection"});
	Result r = process(fs, crlf("\nA\nB\n\n\nProtection\n\n") + "T");
	EXPECT_EQ(r.out, crlf("Protection\n\n"));
	EXPECT_EQ(r.log, crlf("0: \n0: A\n1: B\n2: \nprtevent: 2\n0: \n0: Protection\n1: \n"
	                      "prtevent: 1\n0: Tprtevent: 1\n"));
}

TEST(Log, DroppedEventLinesAreLoggedWithMinusOne)
{
	Result r = process(parms({"!bad"}), crlf("a\nbad\nc\nd\n\ne\n"));
	EXPECT_EQ(r.log, crlf("0: a\n1: bad\n-1: c\n-1: d\n-1: \n0: e\nprtevent: 1\n"));
}

TEST(Log, LongLineIsLoggedInPieces)
{
	Result r = process(parms({}), crlf(rep('x', 255) + "\n" + rep('y', 300) + "\n"));
	EXPECT_EQ(r.log, crlf("0: " + rep('x', 255) + "1: \n2: " + rep('y', 255) + "3: " +
	                      rep('y', 45) + "\nprtevent: 4\n"));
}

// Lines at the bounds of a piece, behind another line, where ordinary
// lines take their own path: each is logged and written as the pieces
// say, in reads of every size, so that a CR LF falls across two reads.
TEST(Log, BoundaryLinesBehindOthers)
{
	const struct {
		const char *name;
		std::string line;  // raw, behind "A\r\n"
		std::string log;   // the records after "0: A\r\n", raw
		int pieces;        // that the line is read in
	} cases[] = {
	    {"254 characters", rep('x', 254) + "\r\n", "1: " + rep('x', 254) + "\r\n", 1},
	    {"255 characters", rep('x', 255) + "\r\n", "1: " + rep('x', 255) + "2: \r\n", 2},
	    {"256 characters", rep('x', 256) + "\r\n", "1: " + rep('x', 255) + "2: x\r\n", 2},
	    {"a lone CR", "a\rb\r\n", "1: a\rb\r\n", 1},
	    {"a lone LF", "ab\n", "1: ab\r\n", 1},
	    {"a CR at a piece's end", rep('x', 254) + "\rb\r\n", "1: " + rep('x', 254) + "\r2: b\r\n", 2},
	};
	for (auto &c : cases) {
		// The line as written: its text with CR LF line ends.
		std::string body = crlf(kvtest::decode(c.line));
		std::string held = std::to_string(1 + c.pieces);
		for (size_t chunk : {size_t{1}, size_t{2}, size_t{3}, size_t{255}, size_t{256}, size_t{1} << 20}) {
			for (size_t bufsize : {size_t{4096}, size_t{512}}) {
				Result r = process(parms({}), "A\r\n" + c.line + "\r\nB\r\n",
				                   {.chunk = chunk, .bufsize = bufsize});
				std::string how = std::string(c.name) + ", reads of " + std::to_string(chunk) +
				                  ", a buffer of " + std::to_string(bufsize);
				EXPECT_EQ(r.out, "A\r\n" + body + "\r\nB\r\n\r\n") << how;
				EXPECT_EQ(r.log, "0: A\r\n" + c.log + held + ": \r\nprtevent: " + held +
				                     "\r\n0: B\r\nprtevent: 1\r\n")
				    << how;
			}
		}
	}
}

TEST(LongEvent, WrittenWholeInOrderWithFixedMemory)
{
	// 1000 lines stay in memory, 20000 go through the temporary file too.
	for (int lines : {1000, 20000}) {
		std::string in, want;
		for (int i = 0; i < lines; i++)
			in += "line " + std::to_string(i) + "\n";
		want = in + "\n";
		in += "\nlast\n";
		want += "last\n\n";
		Result r = process(parms({}), crlf(in));
		EXPECT_EQ(r.out, crlf(want));
		EXPECT_EQ(r.count, 2);
		std::string n = std::to_string(lines), m = std::to_string(lines - 1);
		EXPECT_NE(r.log.find(m + ": line " + m + "\r\n" + n + ": \r\nprtevent: " + n + "\r\n"),
		          std::string::npos);
		EXPECT_EQ(r.spillpeak > 0, lines > 1000);
	}
}

TEST(LongEvent, FilteredByAllItsLines)
{
	std::string big;
	for (int i = 0; i < 200; i++)
		big += "line " + std::to_string(i) + "\n";
	struct {
		std::vector<const char *> args;
		std::string tail;
		bool kept, nextkept;
	} cases[] = {
	    {{"!Thread"}, "Thread\n", false, true},
	    {{"=Thread"}, "Thread\n", true, false},
	    {{"=Thread"}, "thread\n", false, false},
	    {{"-xp12"}, hdr12, false, true},
	    {{"-ip12"}, hdr12, true, true},
	    {{"-ip13"}, hdr12, false, true},
	};
	for (auto &c : cases) {
		Result r = process(parms(c.args), crlf(big + c.tail + "\nnext\n"));
		std::string want = (c.kept ? big + c.tail + "\n" : "") + (c.nextkept ? "next\n\n" : "");
		EXPECT_EQ(r.out, crlf(want)) << c.args[0] << " " << c.tail;
	}
}

TEST(LongEvent, DroppedEventDoesNotLeakIntoTheNext)
{
	std::string in;
	for (int i = 0; i < 100; i++)
		in += "a" + std::to_string(i) + "\n";
	in += "Thread\n\n";
	std::string second;
	for (int i = 0; i < 70; i++)
		second += "b" + std::to_string(i) + "\n";
	Result r = process(parms({"!Thread"}), crlf(in + second));
	EXPECT_EQ(r.out, crlf(second + "\n"));
}

TEST(Failures, ReadErrorEndsTheInputAsItsEndDoes)
{
	// The event read before the error is judged and written, its emit
	// record logged; the run then says the input failed.
	struct {
		std::vector<const char *> args;
		std::string out, logtail;
		long long count;
	} cases[] = {
	    {{}, "A\n\nB\nC\n\n", "1: Cprtevent: 2\n", 2},
	    {{"=B"}, "B\nC\n\n", "1: Cprtevent: 2\n", 1},
	    {{"!C"}, "A\n\n", "0: B\n1: C", 1},
	};
	// Also when the output and the log are written on threads.
	for (auto &c : cases) {
		for (bool threads : {false, true}) {
			Opts o;
			o.readfail = 9;  // behind "C", inside the second event
			o.chunk = 3;
			o.threads = threads;
			Result r = process(parms(c.args), crlf("A\n\nB\nC\nD\n"), o);
			std::string tail = crlf(c.logtail);
			EXPECT_EQ(r.st, kv::Events::readerr);
			EXPECT_EQ(r.out, crlf(c.out));
			EXPECT_EQ(r.count, c.count);
			ASSERT_GE(r.log.size(), tail.size());
			EXPECT_EQ(r.log.substr(r.log.size() - tail.size()), tail) << c.logtail;
		}
	}
}

// Events of one line each, an empty line after each.
std::string oneliners(int n)
{
	std::string in;
	for (int i = 0; i < n; i++)
		in += "event " + std::to_string(i) + "\n\n";
	return in;
}

// What each failure does to the run: the output's stops it, the log's
// is told once and the run goes on without it, the temporary file's
// stops it; no log changes nothing.
TEST(Failures, EachStreamFailsAsItShould)
{
	const std::string many = oneliners(5000), warn =
	    "Processing log \"debug.dat\" failed to write, log stopped.\n";
	std::string longev;
	for (int i = 0; i < 20000; i++)
		longev += "line " + std::to_string(i) + "\n";
	struct {
		const char *name;
		std::string in;
		Opts o;
		kv::Events::Status st;
		bool whole;       // the output is the whole input
		long long count;  // events written; -1: some, not all
		std::string msgs;
	} cases[] = {
	    {"output", many, {.outlimit = 10000}, kv::Events::writeerr, false, -1, ""},
	    {"log", many, {.loglimit = 10000}, kv::Events::ok, true, 5000, warn},
	    {"no log", many, {.nolog = true}, kv::Events::ok, true, 5000, ""},
	    {"temporary file", longev + "\n", {.spillfail = true}, kv::Events::spillwrite, false, 0, ""},
	};
	for (auto &c : cases) {
		Result r = process(parms({}), crlf(c.in), c.o);
		EXPECT_EQ(r.st, c.st) << c.name;
		EXPECT_EQ(r.out == crlf(c.in), c.whole) << c.name;
		EXPECT_EQ(r.msgs, c.msgs) << c.name;
		if (c.count < 0) {
			EXPECT_GT(r.count, 0) << c.name;
			EXPECT_LT(r.count, 5000) << c.name;
		} else {
			EXPECT_EQ(r.count, c.count) << c.name;
		}
		EXPECT_EQ(r.log.empty(), c.o.nolog) << c.name;
	}
}

}  // namespace
