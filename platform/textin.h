// Text-mode input: CR LF reaches the reader as one line feed, and a
// Ctrl-Z that is the last byte of the input is not part of the text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/bytes.h"
#include "platform/stream.h"

namespace kv {

// The buffer a piece of text is read into: a piece holds at most 255
// characters and its terminator.
constexpr size_t piecebuf = 256;

// Whether the line whose line feed lf comes i bytes after its start is
// an ordinary one: it ends in CR LF and has fewer than limit - 1
// characters before them, so that the reader hands it out whole (line()).
inline bool ordinary(const char *lf, size_t i, size_t limit = piecebuf)
{
	return i >= 1 && i < limit && lf[-1] == '\r';
}

// Told of the reader's bytes: each new stretch of them once it is read,
// and when no other thread may read the stretch told last any more.
class FillWatch {
public:
	virtual ~FillWatch() = default;
	// n new bytes at buf, which the reader takes next: at once (now), or
	// once it is done with the bytes it has (it reads one buffer ahead).
	virtual void filled(char *buf, size_t n, bool now) = 0;
	// The reader is to change the bytes of the last filled() (now), or
	// to move on into them.
	virtual void changing() = 0;
};

class TextReader {
public:
	explicit TextReader(ByteSource &src, size_t bufsize = 128 * 1024);
	~TextReader();
	TextReader(const TextReader &) = delete;
	TextReader &operator=(const TextReader &) = delete;

	// Sets p and n to the next piece of text: at most limit - 1
	// characters, ending after the line feed when the line is short
	// enough. The piece stays valid, and may be changed, until the next
	// call. False at the end of the text or after a read error.
	bool piece(size_t limit, char *&p, size_t &n);

	// Sets p and n to the next line, raw, when it is an ordinary one: in
	// the buffer already, ending in CR LF, with fewer than limit - 1
	// characters before them (the piece piece() would give, but with
	// CR LF kept). False otherwise, taking nothing.
	bool line(size_t limit, char *&p, size_t &n)
	{
		char *s = cb + pos;
		size_t avail = end - pos;
		const char *lf = findbyte(s, '\n', avail < limit ? avail : limit);
		if (!lf || !ordinary(lf, static_cast<size_t>(lf - s), limit))
			return false;
		p = s;
		n = static_cast<size_t>(lf - s) + 1;
		pos += n;
		return true;
	}

	// Whether the line at the position may be one that line() takes,
	// but does not end within the bytes read.
	bool short_of(size_t limit) const
	{
		size_t avail = end - pos;
		return !eof && avail < limit && !findbyte(cb + pos, '\n', avail);
	}
	// The line feed of the line at the position, when it is among the
	// bytes read; else null.
	char *lineend() const { return findbyte(cb + pos, '\n', end - pos); }
	// Reads more text behind the position, moving what is there (and the
	// text kept) where need be; false when none came.
	bool more() { return fill(); }

	// Keeps the text from `from` on (in the buffer, up to the position)
	// where it can still be read once the reader moves on to more text,
	// when it fits in half a buffer with the rest; kept() says where it
	// is then. False, keeping nothing, when it does not fit; null keeps
	// nothing. Valid until the next call.
	bool keep(char *from)
	{
		keepat = from && static_cast<size_t>(cb + end - from) <= cap / 2 ? from : nullptr;
		return keepat == from;
	}
	char *kept() const { return keepat; }

	// Goes past the lines in the buffer, from a line's start, up to the
	// next empty line or the last line not yet whole: the lines a dropped
	// event passes over unread. Not while a watcher's threads count the
	// lines.
	void skiplines() { pos = static_cast<size_t>(pastlines(cb + pos, end - pos) - cb); }

	// Reads ahead where the source's reads come at once (a regular
	// file): two buffers ahead on a thread of its own (thread), so that
	// the loop never waits for a read, or else one buffer ahead in this
	// one, as it moves into the buffer before. Before the first read;
	// without a thread to be had, in this one.
	void readahead(bool thread);
	// Tells w of the bytes from now on; where the source's reads come at
	// once, the reader then reads one buffer ahead, in this thread unless
	// readahead() said otherwise, so that w sees each buffer a buffer
	// early. Before the first read; null ends it.
	void watch(FillWatch *w);
	// Whether a thread of its own reads ahead.
	bool threaded() const { return th != nullptr; }
	size_t capacity() const { return cap; }
	// Where in its buffer the reader goes on.
	char *position() const { return cb + pos; }
	bool failed() const { return err; }
	// The system's code for the read that failed.
	int error() const { return src.error(); }
	// Bytes read from the source so far.
	uint64_t consumed() const { return total; }

private:
	struct Thread;
	bool fill();
	bool first();
	bool move();
	void ask();
	void doread(uint64_t k);
	long await(uint64_t k);
	void announce();
	char *data(int k) const { return mem[k].get() + head; }
	// The buffer read k goes into.
	int slot(uint64_t k) const { return static_cast<int>(k % static_cast<uint64_t>(nbuf)); }

	ByteSource &src;
	// The buffers: one, or when reading ahead two, or three for a thread
	// that reads (one the loop is in, one read, one being read), each
	// with room before its data for what is left of the one before (a
	// piece at most, and the text kept: half a buffer in all).
	static constexpr int maxbufs = 3;
	std::unique_ptr<char[]> mem[maxbufs];
	int nbuf = 1;
	size_t cap;
	size_t head = 0;
	char *cb;            // the text the reader is in: cb[pos..end)
	// Reading ahead, read k goes into buffer k % nbuf; read 0 is made
	// when the text is first wanted, and the reader moves into each in
	// turn.
	uint64_t asked = 0;  // reads asked for
	uint64_t taken = 0;  // reads moved into
	long got[maxbufs] = {};  // each buffer's last read: bytes, 0 at the end, -1 on error
	// The reads' side: whether a read has met the end or an error, which
	// every read after it then gives without reading.
	bool over = false;
	long lastread = 0;
	std::unique_ptr<Thread> th;
	size_t pos = 0;
	size_t end = 0;
	char *keepat = nullptr;  // the text kept from here on
	bool eof = false;
	bool err = false;
	uint64_t total = 0;
	FillWatch *watcher = nullptr;
};

}  // namespace kv
