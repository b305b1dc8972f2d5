// Text-mode reading and writing: CR LF, Ctrl-Z, pieces of a line.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

#include "platform/bytes.h"
#include "platform/textout.h"
#include "guard.h"
#include "support.h"
#include "testname.h"

using kvtest::MemSink;
using kvtest::MemSource;

namespace {

// The pieces of raw in reads of chunk bytes, read ahead on a thread or
// not.
std::vector<std::string> pieces(const std::string &raw, size_t chunk, size_t limit,
                                bool *failed = nullptr, size_t failat = std::string::npos,
                                bool ahead = false)
{
	MemSource src(raw, chunk, failat);
	kv::TextReader rd(src, 4096, ahead);
	std::vector<std::string> v;
	const char *p;
	size_t n;
	while (rd.piece(limit, p, n))
		v.emplace_back(p, n);
	if (failed)
		*failed = rd.failed();
	return v;
}

struct ReadCase {
	const char *name;
	std::string raw;
	size_t limit;
	std::vector<std::string> want;
};

std::string rep(char c, size_t n) { return std::string(n, c); }

const ReadCase readcases[] = {
    {"crlf", "a\r\nb\r\n", 256, {"a\n", "b\n"}},
    {"lone lf and last line", "a\nb", 256, {"a\n", "b"}},
    {"cr inside a line", "a\rb\r\n", 256, {"a\rb\n"}},
    {"cr as last byte", "a\r", 256, {"a\r"}},
    {"cr before crlf", "a\r\r\n", 256, {"a\r\n"}},
    {"ctrl-z last byte", "ab\x1a", 256, {"ab"}},
    {"ctrl-z last byte of a full piece", rep('z', 254) + "\x1a", 256, {rep('z', 254)}},
    {"ctrl-z after last line", "a\r\n\x1a", 256, {"a\n"}},
    {"ctrl-z alone", "\x1a", 256, {}},
    {"ctrl-z inside", std::string("a\x1a b\r\n", 6), 256, {std::string("a\x1a b\n", 5)}},
    {"two ctrl-z at the end", "a\x1a\x1a", 256, {"a\x1a"}},
    {"cr then ctrl-z at the end", "a\r\x1a", 256, {"a\r"}},
    {"empty lines", "\r\n\r\n\n", 256, {"\n", "\n", "\n"}},
    {"nul bytes", std::string("a\0b\r\n", 5), 256, {std::string("a\0b\n", 4)}},
    {"254 and crlf", rep('x', 254) + "\r\n", 256, {rep('x', 254) + "\n"}},
    {"255 and crlf", rep('x', 255) + "\r\n", 256, {rep('x', 255), "\n"}},
    {"255 and lf", rep('x', 255) + "\n", 256, {rep('x', 255), "\n"}},
    {"300 and crlf", rep('x', 300) + "\r\n", 256, {rep('x', 255), rep('x', 45) + "\n"}},
    {"256 without lf", rep('x', 256), 256, {rep('x', 255), "x"}},
    {"cr at the cut", rep('x', 254) + "\r" + "y\r\n", 256, {rep('x', 254) + "\r", "y\n"}},
    {"console line of 20", "12345678901234567890\n", 10, {"123456789", "012345678", "90\n"}},
    {"console crlf", "abc\r\ndef\r\n", 10, {"abc\n", "def\n"}},
    {"console 9 and lf", "123456789\n", 10, {"123456789", "\n"}},
};

void PrintTo(const ReadCase &c, std::ostream *os) { *os << c.name; }

class Read : public testing::TestWithParam<ReadCase> {};

TEST_P(Read, PiecesDoNotDependOnReadSizes)
{
	const ReadCase &c = GetParam();
	for (bool ahead : {false, true})
		for (size_t chunk : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{255}, size_t{256},
		                     size_t{1} << 20})
			EXPECT_EQ(pieces(c.raw, chunk, c.limit, nullptr, std::string::npos, ahead), c.want)
			    << "chunk " << chunk << (ahead ? ", read ahead" : "");
}

INSTANTIATE_TEST_SUITE_P(TextReader, Read, testing::ValuesIn(readcases), kvtest::casename<ReadCase>);

TEST(TextReader, ReadErrorEndsTextAndIsKept)
{
	for (bool ahead : {false, true}) {
		bool failed = false;
		auto v = pieces("a\r\nb\r\nc\r\n", 1, 256, &failed, 5, ahead);
		EXPECT_TRUE(failed);
		EXPECT_EQ(v, (std::vector<std::string>{"a\n", "b\r"}));
	}
}

// A source whose second read is held until it is let go.
class HeldSource : public kv::ByteSource {
public:
	long read(char *buf, size_t n) override
	{
		std::unique_lock<std::mutex> lk(mu);
		reads++;
		if (reads == 1) {
			buf[0] = 'a';
			buf[1] = '\n';
			return n < 2 ? 0 : 2;
		}
		cv.notify_all();
		cv.wait(lk, [this] { return open; });
		// Bytes that come after the reader let the read go.
		buf[0] = 'b';
		return 1;
	}
	void waitheld()
	{
		std::unique_lock<std::mutex> lk(mu);
		cv.wait(lk, [this] { return reads > 1; });
	}
	void letgo()
	{
		std::lock_guard<std::mutex> lk(mu);
		open = true;
		cv.notify_all();
	}
	std::mutex mu;
	std::condition_variable cv;
	int reads = 0;
	bool open = false;
};

// Counts the reads it looks at, and tells of each.
class CountingLook : public kv::ByteLook {
public:
	size_t look(const char *, size_t, uint32_t *) const override
	{
		std::lock_guard<std::mutex> lk(mu);
		looks++;
		cv.notify_all();
		return 0;
	}
	// Whether a look after the first comes within a tenth of a second.
	bool another() const
	{
		std::unique_lock<std::mutex> lk(mu);
		return cv.wait_for(lk, std::chrono::milliseconds(100), [this] { return looks > 1; });
	}
	mutable std::mutex mu;
	mutable std::condition_variable cv;
	mutable int looks = 0;
};

// A reader that reads ahead is not waited for when its thread is held in
// a read asked for ahead: letgo() says so at once and the thread goes on
// alone, and looks at nothing it reads then (the look is the loop's, and
// gone); with the reads done, the thread is joined.
TEST(TextReader, LetGoDoesNotWaitForAHeldRead)
{
	// They outlive the thread let go, which is still in its read.
	static HeldSource &src = *new HeldSource;
	static CountingLook &look = *new CountingLook;
	{
		kv::TextReader rd(src, 4096, true);
		rd.lookwith(&look);
		ASSERT_TRUE(rd.more());
		EXPECT_EQ(std::string(rd.at(), rd.upto()), "a\n");
		src.waitheld();
		EXPECT_TRUE(rd.letgo());
	}
	src.letgo();
	EXPECT_FALSE(look.another()) << "the thread let go looked at what it read";

	MemSource done("a\n");
	kv::TextReader rd(done, 4096, true);
	const char *p;
	size_t n;
	while (rd.piece(256, p, n)) {
	}
	EXPECT_FALSE(rd.letgo());
}

// A text of many buffers comes out whole, the end of each buffer falling
// anywhere in a line.
TEST(TextReader, ManyBuffersKeepEveryByte)
{
	std::string raw, want;
	for (int i = 0; i < 20000; i++) {
		std::string line = "line " + std::to_string(i) + std::string(static_cast<size_t>(i % 300), 'x');
		raw += line + "\r\n";
		want += line + "\n";
	}
	for (size_t chunk : {size_t{1000}, size_t{4096}}) {
		std::string got;
		for (const std::string &p : pieces(raw, chunk, 256))
			got += p;
		EXPECT_EQ(got, want) << chunk;
	}
}

TEST(TextReader, EndOfFileStaysEnded)
{
	MemSource src("x\n");
	kv::TextReader rd(src, 4096);
	const char *p;
	size_t n;
	ASSERT_TRUE(rd.piece(10, p, n));
	EXPECT_FALSE(rd.piece(10, p, n));
	EXPECT_FALSE(rd.piece(10, p, n));
	EXPECT_FALSE(rd.failed());
}

// The window holds whole lines, as read, whatever the reads: it ends
// after a line feed, but where one line fills a buffer (the window then
// holds all of it that was read) and at the end of the text; taken in turn, the windows are the text, a final Ctrl-Z
// left out.
TEST(TextReader, WindowOfWholeLines)
{
	const std::string raws[] = {
	    "a\r\nb\nc\r\n", "a\r\nlast", "\r\n\r\n\n", "ab\r\n\x1a", rep('x', 700) + "\r\ny\r\n",
	    rep('x', 511) + "\r" + "\n", "a\r", std::string("a\0b\r\n", 5),
	};
	for (const std::string &raw : raws) {
		std::string want = raw;
		if (!want.empty() && want.back() == '\x1a')
			want.pop_back();
		for (size_t chunk : {size_t{1}, size_t{2}, size_t{3}, size_t{100}, size_t{1} << 20, size_t{0}}) {
			// Reads of chunk bytes; 0 stands for reads ahead of 1 MiB.
			MemSource src(raw, chunk ? chunk : size_t{1} << 20);
			kv::TextReader rd(src, 512, chunk == 0);
			std::string got;
			for (int guard = 0; guard < 100000; guard++) {
				char *s = rd.at(), *e = rd.upto();
				if (s < e && !rd.ended() && e[-1] != '\n') {
					EXPECT_GE(e - s, 512) << "a window not of whole lines, reads of " << chunk;
				}
				got.append(s, e);
				rd.moveto(e);
				if (!rd.more() && rd.ended() && rd.at() == rd.upto())
					break;
			}
			EXPECT_EQ(got, want) << "reads of " << chunk;
		}
	}
}

// Where the search for the lines a dropped event passes over must stop,
// judged a byte at a time: at a line that is empty (or may be: a CR
// that ends the text), or that has no line feed in the text.
const char *stopat(const char *s, size_t n)
{
	size_t at = 0;
	for (;;) {
		if (at == n || s[at] == '\n' || (s[at] == '\r' && (at + 1 == n || s[at + 1] == '\n')))
			return s + at;
		size_t lf = at;
		while (lf < n && s[lf] != '\n')
			lf++;
		if (lf == n)
			return s + at;
		at = lf + 1;
	}
}

TEST(PastLines, StopsWhereTheReaderMustTakeOver)
{
	std::mt19937 rng(7);
	for (int round = 0; round < 20000; round++) {
		// Lines short and long, empty ones of both kinds, and CRs that
		// end no line. Every other text has few empty lines, so that the
		// search often goes on to its end.
		std::string t;
		size_t want = rng() % 700;
		unsigned from = round % 2 ? 2 : 0;
		while (t.size() < want) {
			switch (from + rng() % (16 - from)) {
			case 0: t += "\r\n"; break;
			case 1: t += "\n"; break;
			case 2: t += "\r"; break;
			case 3: t += rep('x', 100 + rng() % 200) + "\r\n"; break;
			default: t += rep('x', rng() % 100) + (rng() % 4 ? "\r\n" : "\n"); break;
			}
		}
		t.resize(want);
		if (want > 2 && rng() % 4 == 0)
			t.replace(want - 2, 2, "\n\r");  // a read that ends inside CR LF, after a line
		if (!t.empty() && (t[0] == '\n' || t[0] == '\r'))
			t[0] = 'y';  // a line's start that goes on, most of the time
		// The text ends where readable memory does: a read past its end
		// faults.
		kvtest::GuardBuf buf(t.size());
		char *s = buf.data();
		memcpy(s, t.data(), t.size());
		const char *w = stopat(s, t.size());
		ASSERT_EQ(kv::pastlines(s, t.size()) - s, w - s) << "round " << round;
		ASSERT_EQ(kv::pastlines_bytes(s, t.size()) - s, w - s) << "round " << round;
		for (int bits : {128, 256}) {
			if (kv::PastLines f = kv::pastlines_by(bits)) {
				ASSERT_EQ(f(s, t.size()) - s, w - s) << bits << " bits, round " << round;
			}
		}
	}
}

// Texts of lines that never stop the search, of every length, which
// takes it to the text's end and to each way the text may end there.
TEST(PastLines, ReadsNothingPastTheText)
{
	for (const char *last : {"", "x", "\r", "\r\n", "\n"}) {
		for (size_t n = 0; n < 400; n++) {
			std::string t;
			while (t.size() < n)
				t += rep('x', 1 + t.size() % 37) + (t.size() % 3 ? "\r\n" : "\n");
			t.resize(n);
			if (n >= strlen(last) + 1)
				t.replace(n - strlen(last), strlen(last), last);
			kvtest::GuardBuf buf(n);
			char *s = buf.data();
			memcpy(s, t.data(), n);
			ASSERT_EQ(kv::pastlines(s, n) - s, stopat(s, n) - s) << n << " bytes";
			for (int bits : {128, 256}) {
				if (kv::PastLines f = kv::pastlines_by(bits)) {
					ASSERT_EQ(f(s, n) - s, stopat(s, n) - s) << bits << " bits, " << n << " bytes";
				}
			}
		}
	}
}

// Writes the same text through a relay, with its thread or without.
void writeall(kv::TextWriter &w)
{
	w.put("ab\ncd\r\n\n", 8);
	w.putraw("x\ry", 3);
	w.put("\n", 1);
	for (int i = 0; i < 1000; i++)
		w.put("line\n", 5);
	w.put("z", 1);
}

TEST(TextWriter, LineFeedsBecomeCrLf)
{
	std::string want = "ab\r\ncd\r\r\n\r\nx\ry\r\n";
	for (int i = 0; i < 1000; i++)
		want += "line\r\n";
	want += "z";
	for (size_t bufsize : {size_t{1}, size_t{2}, size_t{3}, size_t{4096}}) {
		MemSink sink;
		kv::Relay inline_relay(sink, 1, bufsize, false);
		kv::TextWriter w(inline_relay);
		writeall(w);
		ASSERT_TRUE(w.flush());
		EXPECT_EQ(sink.data, want) << "buffer " << bufsize;

		MemSink rsink;
		kv::Relay relay(rsink, 3, bufsize);
		kv::TextWriter rw(relay);
		writeall(rw);
		ASSERT_TRUE(rw.flush());
		EXPECT_EQ(rsink.data, want) << "relay buffer " << bufsize;
	}
}

// Whatever the sizes of the relay's buffers, of the writes, and of all
// before a flush, every byte arrives once and in order.
TEST(TextWriter, RelayPassesEveryByte)
{
	std::string text;
	for (size_t i = 0; i < 300000; i++)
		text += static_cast<char>('a' + i % 23);
	for (size_t bufsize : {size_t{3}, size_t{4096}, size_t{65536}}) {
		for (size_t total : {size_t{1}, size_t{8191}, size_t{8192}, size_t{8193}, size_t{65536},
		                     size_t{65537}, size_t{300000}}) {
			for (size_t step : {size_t{7}, size_t{8192}, size_t{100000}}) {
				MemSink sink;
				kv::Relay relay(sink, 3, bufsize);
				kv::TextWriter w(relay);
				for (size_t i = 0; i < total; i += step)
					w.putraw(text.data() + i, std::min(step, total - i));
				ASSERT_TRUE(w.flush());
				// And more after the flush, flushed again.
				w.putraw("tail", 4);
				ASSERT_TRUE(w.flush());
				EXPECT_EQ(sink.data, text.substr(0, total) + "tail")
				    << "relay buffer " << bufsize << ", " << total << " bytes in writes of " << step;
			}
		}
	}
}

TEST(TextWriter, FirstFailureSticks)
{
	MemSink sink(4);
	kv::Relay relay(sink, 1, 4, false);
	kv::TextWriter w(relay);
	w.put("abcd", 4);
	w.put("efgh", 4);  // drains abcd, holds efgh
	EXPECT_FALSE(w.flush());
	EXPECT_TRUE(w.failed());
	w.put("i", 1);
	EXPECT_FALSE(w.flush());
	EXPECT_EQ(sink.data, "abcd");

}

// Refuses one write, its nth, and takes every other: a disk that was
// full for a moment.
struct OnceFailing : kv::ByteSink {
	explicit OnceFailing(int nth) : bad(nth) {}
	bool write(const char *buf, size_t n) override
	{
		if (++writes == bad)
			return false;
		data.append(buf, n);
		return true;
	}
	int bad, writes = 0;
	std::string data;
};

// Through a relay, with its thread or without, the failure is seen once
// the relay has met it, at the latest at the flush, and nothing is
// written after it: no hole in the middle of the output.
TEST(TextWriter, NothingWrittenAfterARelaysFirstFailure)
{
	for (bool threaded : {true, false}) {
		for (int bad : {1, 2, 5}) {
			OnceFailing sink(bad);
			kv::Relay relay(sink, 3, 4, threaded);
			kv::TextWriter w(relay);
			for (int i = 0; i < 100; i++)
				w.put("abc\n", 4);
			EXPECT_FALSE(w.flush());
			EXPECT_TRUE(w.failed());
			std::string all;
			for (int i = 0; i < 100; i++)
				all += "abc\r\n";
			EXPECT_EQ(sink.data, all.substr(0, static_cast<size_t>(4 * (bad - 1))))
			    << (threaded ? "threaded" : "inline") << ", write " << bad;
			EXPECT_EQ(sink.writes, bad) << (threaded ? "threaded" : "inline") << ", write " << bad;
		}
	}
}

// A relay that goes writes first what it was given, though nobody
// waited for it: its thread may still be in the first write then.
TEST(Relay, WritesAllGivenBeforeItGoes)
{
	struct SlowSink : kv::ByteSink {
		bool write(const char *buf, size_t n) override
		{
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
			data.append(buf, n);
			return true;
		}
		std::string data;
	};
	for (bool threaded : {true, false}) {
		SlowSink sink;
		std::string want;
		{
			kv::Relay relay(sink, 3, 16, threaded);
			for (int i = 0; i < 10; i++) {
				char *b = relay.take();
				std::string part = "buffer " + std::to_string(i) + ";";
				memcpy(b, part.data(), part.size());
				relay.give(b, part.size());
				want += part;
			}
		}
		EXPECT_EQ(sink.data, want) << (threaded ? "threaded" : "inline");
	}
}

}  // namespace
