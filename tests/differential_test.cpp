// The event loop against a plain reading of the rules on whole lines,
// over random traces made of the pieces that matter: header words and
// numbers, strings, long lines, CR, LF, Ctrl-Z and NUL.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "cmdline/parse.h"
#include "reference.h"
#include "runev.h"

namespace {

const char *const tokens[] = {
    "EVENT ", "PID [12]", "PID [0013] ", "PID", " MAJOR [10]", "MAJOR [0x11]", "MAJOR [-1]",
    "[", " ", "\t", "Thread", "Prot", "ection", "x", "12", "\r\n", "\r\n", "\r\n", "\n",
    "\r", "\x1a",
};

std::string trace(std::mt19937 &rng)
{
	std::string s;
	size_t n = rng() % 120;
	for (size_t i = 0; i < n; i++) {
		unsigned k = static_cast<unsigned>(rng() % 30);
		if (k < sizeof tokens / sizeof *tokens)
			s += tokens[k];
		else if (k < 27)
			s += std::string(1 + rng() % 300, 'y');
		else if (k < 28)
			s += std::string(1, '\0');
		else
			s += std::string(253 + rng() % 4, 'z');
	}
	return s;
}

const char *const params[] = {
    "-xp12", "-ip12", "-ip13", "-xm10", "-im11", "-xp-1", "-im-1", "!Thread", "!", "=Prot",
    "=Protection", "=", "!zzzz", "=yyyyy", "!EVENT PID", "=yy\n", "!ead\r",
};

// Settings of up to six parameters from the table; used lists them.
kv::FilterSettings settingsof(std::mt19937 &rng, std::string &used)
{
	kv::FilterSettings fs;
	fs.reset();
	kvtest::FakeConsole con;
	for (unsigned k = static_cast<unsigned>(rng() % 7); k > 0; k--) {
		const char *p = params[rng() % (sizeof params / sizeof *params)];
		if (kv::doparm(fs, p, con) == 0)
			used += std::string(p) + " ";
	}
	return fs;
}

TEST(Differential, EventLoopAgreesWithWholeLineRules)
{
	// qemu-user keeps memory of every thread a program has started
	// (some 170 KB each, gigabytes over the rounds): under it the runs
	// on threads are on every 16th round.
	const int threadevery = std::getenv("KV_QEMU_USER") ? 16 : 1;
	std::mt19937 rng(12345);
	for (int round = 0; round < 4000; round++) {
		std::string used;
		kv::FilterSettings fs = settingsof(rng, used);
		std::string raw = trace(rng);
		if (rng() % 10 == 0) {
			// A long event, beyond the slots.
			for (int i = 0; i < 70; i++)
				raw += "long event line\r\n";
			raw += trace(rng);
		} else if (rng() % 10 == 0) {
			// Strings in every line: more places in one read than the
			// reader's look keeps.
			for (int i = 0; i < 150; i++)
				raw += i % 7 == 6 ? "\r\n" : i % 5 == 0 ? "EVENT PID [12] x\r\n" : "Prot Thread\r\n";
			raw += trace(rng);
		}
		size_t chunk = 1 + rng() % 300;
		kvtest::RefResult want = kvtest::reference(fs, raw);
		kvtest::EvRun got = kvtest::runev(fs, raw, {.chunk = chunk});
		ASSERT_EQ(got.out, kvtest::crlf(want.out)) << "round " << round << " settings " << used;
		ASSERT_EQ(got.count, want.count) << "round " << round;
		// A reader's buffer that long lines and events fill changes no
		// byte of the output or the log.
		kvtest::EvRun slow = kvtest::runev(fs, raw, {.chunk = chunk, .bufsize = 512});
		ASSERT_EQ(slow.out, got.out) << "round " << round;
		ASSERT_EQ(slow.log, got.log) << "round " << round;
		ASSERT_EQ(slow.count, got.count) << "round " << round;
		// Without a log, dropped events are passed over unread.
		kvtest::EvRun nolog = kvtest::runev(fs, raw, {.chunk = chunk, .nolog = true});
		ASSERT_EQ(nolog.out, got.out) << "round " << round;
		ASSERT_EQ(nolog.count, got.count) << "round " << round;
		// Writing on threads, in small reads or in one.
		if (round % threadevery == 0)
			for (size_t c : {chunk, size_t{1} << 20}) {
				kvtest::EvRun th = kvtest::runev(fs, raw, {.chunk = c, .threads = true});
				ASSERT_EQ(th.out, got.out) << "round " << round << ", reads of " << c;
				ASSERT_EQ(th.log, got.log) << "round " << round << ", reads of " << c;
			}
		// A string with a CR or a line feed cannot be looked for in many
		// lines at once: every line is judged by itself.
		kv::FilterSettings odd = fs;
		kvtest::FakeConsole con;
		kv::doparm(odd, round % 2 ? "=yy\n" : "!ead\r", con);
		kvtest::EvRun o = kvtest::runev(odd, raw, {.chunk = chunk});
		kvtest::EvRun os = kvtest::runev(odd, raw, {.chunk = chunk, .bufsize = 512});
		ASSERT_EQ(o.out, kvtest::crlf(kvtest::reference(odd, raw).out)) << "round " << round << " with a line end";
		ASSERT_EQ(os.out, o.out) << "round " << round << " with a line end";
		ASSERT_EQ(os.log, o.log) << "round " << round << " with a line end";
		if (HasFatalFailure())
			return;
	}
}

}  // namespace
