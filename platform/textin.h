// Text-mode input: the lines as read, in a window of whole lines, and
// pieces of text, in which CR LF is one line feed. A Ctrl-Z that is the
// last byte of the input is not part of the text.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/bytes.h"
#include "platform/relay.h"
#include "platform/stream.h"

namespace kv {

// The reader takes the buffers of a relay in turn: what is left of one
// (a line read in part, the text kept) goes to the room before the
// next one's bytes. Without a thread, a read is made when the text held
// is used up; with one, the relay reads ahead, and nothing waits for a
// read but the loop that needs its bytes. The bytes read are never
// changed: a piece that ends in CR LF is handed out from a copy of its
// own, a line of the window as read.
class TextReader {
public:
	// bufsize: the bytes of a read, and the most that is left of one
	// buffer for the next. ahead: whether a thread reads ahead.
	explicit TextReader(ByteSource &src, size_t bufsize = 128 * 1024, bool ahead = false);
	TextReader(const TextReader &) = delete;
	TextReader &operator=(const TextReader &) = delete;

	// Sets p and n to the next piece of text: at most limit - 1
	// characters (limit at most 256), ending after the line feed when the
	// line is short enough. Valid until the next call. False at the end
	// of the text or after a read error.
	bool piece(size_t limit, const char *&p, size_t &n);

	// The window: the text from at() up to upto(), in whole lines, each
	// ending after its line feed, as read (CR LF and all). Its last line
	// has none when the text ends there (ended()), or when that line
	// fills a buffer's worth (bufsize) by itself: then the window holds as
	// much of it as was read.
	char *at() const { return cb + pos; }
	char *upto() const { return cb + lim; }
	void moveto(const char *p) { pos = static_cast<size_t>(p - cb); }
	// Whether the text ends at upto().
	bool ended() const { return eof; }
	// Reads more text into the window, with what is left of it (and the
	// text kept), once the window is used up but for at most a piece:
	// false when none came.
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

	bool failed() const { return err; }
	// The system's code for the read that failed.
	int error() const { return src.error(); }
	// Bytes read from the source so far.
	uint64_t consumed() const { return total; }
	// Has every read looked at by look (see ByteLook) before its bytes
	// come into the window, from the first read; null: no more looks.
	void lookwith(const ByteLook *look) { ring.lookwith(look); }
	// What the look found in the last read's bytes (once there was one).
	Looked looked() const { return {cb + cap, places, seen}; }

	// Ends the reading ahead; true when a read is still held, which the
	// run does not wait for (the source must then stay open).
	bool letgo() { return ring.letgo(); }

private:
	bool fill();

	ByteSource &src;
	size_t cap;
	Relay ring;          // buffers of cap bytes of room, then cap read
	char *cb = pb;       // the text the reader is in: cb[pos..end)
	bool holding = false;  // cb is a buffer of the ring's
	const uint32_t *places = nullptr;  // what the look found in the last read
	size_t seen = 0;
	size_t pos = 0;
	size_t lim = 0;      // the window's end
	size_t end = 0;
	char *keepat = nullptr;  // the text kept from here on
	bool eof = false;
	bool err = false;
	uint64_t total = 0;
	char pb[256];        // a piece that ends in CR LF, as text
};

}  // namespace kv
