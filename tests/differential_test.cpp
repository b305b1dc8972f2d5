// The event loop against a plain reading of the rules on whole lines,
// over random traces made of the pieces that matter: header words and
// numbers, strings, long lines, CR, LF, Ctrl-Z and NUL.
#include <gtest/gtest.h>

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

// The look-ahead changes no byte of the output or the log, with helpers
// or without, reading one buffer ahead (here or on a thread) or not, in
// small reads or, in many parts at once, in one.
void sameahead(const kv::FilterSettings &fs, const std::string &raw, size_t chunk,
               kv::Workers &pool, const std::string &what)
{
	static kv::Workers inline_pool(0);
	for (size_t c : {chunk, size_t{1} << 20}) {
		kvtest::EvRun alone = kvtest::runev(fs, raw, {.chunk = c});
		for (kv::Workers *w : {&pool, &inline_pool}) {
			for (int steady : {0, 1, 2}) {
				kvtest::EvRun ahead = kvtest::runev(
				    fs, raw, {.chunk = c, .helpers = w, .steady = steady > 0, .readthread = steady == 2});
				std::string how = std::string(w == &pool ? "helpers" : "no helpers") +
				                  (steady == 1 ? ", reading ahead" : steady == 2 ? ", reading ahead on a thread" : "");
				ASSERT_EQ(ahead.out, alone.out) << what << ", reads of " << c << ", " << how;
				ASSERT_EQ(ahead.log, alone.log) << what << ", reads of " << c << ", " << how;
			}
		}
	}
}

TEST(Differential, EventLoopAgreesWithWholeLineRules)
{
	std::mt19937 rng(12345);
	kv::Workers pool(3);
	for (int round = 0; round < 4000; round++) {
		std::string used;
		kv::FilterSettings fs = settingsof(rng, used);
		std::string raw = trace(rng);
		if (rng() % 10 == 0) {
			// A long event, beyond the slots.
			for (int i = 0; i < 70; i++)
				raw += "long event line\r\n";
			raw += trace(rng);
		}
		size_t chunk = 1 + rng() % 300;
		kvtest::RefResult want = kvtest::reference(fs, raw);
		kvtest::EvRun got = kvtest::runev(fs, raw, {.chunk = chunk});
		ASSERT_EQ(got.out, kvtest::crlf(want.out)) << "round " << round << " settings " << used;
		ASSERT_EQ(got.count, want.count) << "round " << round;
		// The fast path for ordinary lines changes no byte of the output
		// or the log.
		kvtest::EvRun slow = kvtest::runev(fs, raw, {.chunk = chunk, .slow = true});
		ASSERT_EQ(slow.out, got.out) << "round " << round;
		ASSERT_EQ(slow.log, got.log) << "round " << round;
		ASSERT_EQ(slow.count, got.count) << "round " << round;
		// Without a log, dropped events are passed over unread.
		kvtest::EvRun nolog = kvtest::runev(fs, raw, {.chunk = chunk, .nolog = true});
		ASSERT_EQ(nolog.out, got.out) << "round " << round;
		ASSERT_EQ(nolog.count, got.count) << "round " << round;
		sameahead(fs, raw, chunk, pool, "round " + std::to_string(round));
		// A string with a CR or a line feed: the helpers cannot look for
		// it in many lines at once.
		kv::FilterSettings odd = fs;
		kvtest::FakeConsole con;
		kv::doparm(odd, round % 2 ? "=yy\n" : "!ead\r", con);
		sameahead(odd, raw, chunk, pool, "round " + std::to_string(round) + " with a line end");
		if (HasFatalFailure())
			return;
	}
}

}  // namespace
