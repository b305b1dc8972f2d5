// Text-mode input: CR LF reaches the reader as one line feed, and a
// Ctrl-Z that is the last byte of the input is not part of the text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/bytes.h"
#include "platform/stream.h"

namespace kv {

// The reader keeps one buffer, read into only when the text it holds is
// used up: a read is made when the loop needs its bytes, never before.
// The bytes of the buffer are never changed: a piece that ends in CR LF
// is handed out from a copy of its own.
class TextReader {
public:
	explicit TextReader(ByteSource &src, size_t bufsize = 128 * 1024);
	TextReader(const TextReader &) = delete;
	TextReader &operator=(const TextReader &) = delete;

	// Sets p and n to the next piece of text: at most limit - 1
	// characters (limit at most 256), ending after the line feed when the
	// line is short enough. Valid until the next call. False at the end
	// of the text or after a read error.
	bool piece(size_t limit, const char *&p, size_t &n);

	// The window of whole lines: the text from the position on, up to
	// window(); a line there is taken whole with take().
	char *position() const { return cb + pos; }
	char *window() const { return cb + end; }
	// The line feed of the line at the position, when it is among the
	// first n bytes read; else null.
	char *lineend(size_t n) const { return findbyte(cb + pos, '\n', end - pos < n ? end - pos : n); }
	// Moves the position on by n bytes of the window.
	void take(size_t n) { pos += n; }
	// Whether the line at the position may be shorter than n, but has no
	// line feed within the bytes read, and more may come.
	bool short_of(size_t n) const { return !eof && end - pos < n && !lineend(n); }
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
	// event passes over unread.
	void skiplines() { pos = static_cast<size_t>(pastlines(cb + pos, end - pos) - cb); }

	bool failed() const { return err; }
	// The system's code for the read that failed.
	int error() const { return src.error(); }
	// Bytes read from the source so far.
	uint64_t consumed() const { return total; }

private:
	bool fill();

	ByteSource &src;
	std::unique_ptr<char[]> mem;
	size_t cap;
	char *cb;            // the text the reader is in: cb[pos..end)
	size_t pos = 0;
	size_t end = 0;
	char *keepat = nullptr;  // the text kept from here on
	bool eof = false;
	bool err = false;
	uint64_t total = 0;
	char pb[256];        // a piece that ends in CR LF, as text
};

}  // namespace kv
