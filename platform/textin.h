// Text-mode input: CR LF reaches the reader as one line feed, and a
// Ctrl-Z that is the last byte of the input is not part of the text.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/stream.h"

namespace kv {

// Told when a reader's buffer is to change, and when new bytes have
// come into it.
class FillWatch {
public:
	virtual ~FillWatch() = default;
	virtual void changing() = 0;
	// The buffer, from its first byte, where the reader goes on, now
	// holds end bytes.
	virtual void filled(char *buf, size_t end) = 0;
};

class TextReader {
public:
	explicit TextReader(ByteSource &src, size_t bufsize = 128 * 1024);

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
		char *s = buf.get() + pos;
		size_t avail = end - pos;
		const char *lf = static_cast<const char *>(memchr(s, '\n', avail < limit ? avail : limit));
		if (!lf || lf == s || lf[-1] != '\r')
			return false;
		p = s;
		n = static_cast<size_t>(lf - s) + 1;
		pos += n;
		return true;
	}

	void watch(FillWatch *w) { watcher = w; }
	// Whether reread can work.
	bool rereads() const { return src.rereads(); }
	// Reads n bytes of the buffer, from its byte at on, again from the
	// source into dst: for another thread, which then need not share the
	// memory this one works in. Valid between filled() and changing();
	// false when it gives other than n bytes. An error is the input's:
	// the reader stops at its next read as if that had failed.
	bool reread(char *dst, size_t n, size_t at) const
	{
		long r = src.readat(dst, n, total - end + at);
		if (r < 0)
			rerr.store(true, std::memory_order_relaxed);
		return r == static_cast<long>(n);
	}
	size_t capacity() const { return cap; }
	// Where in its buffer the reader goes on.
	size_t offset() const { return pos; }
	bool failed() const { return err; }
	bool ended() const { return eof && pos == end; }
	// Bytes read from the source so far.
	uint64_t consumed() const { return total; }

private:
	bool fill();

	ByteSource &src;
	std::unique_ptr<char[]> buf;
	size_t cap;
	size_t pos = 0;
	size_t end = 0;
	bool eof = false;
	bool err = false;
	uint64_t total = 0;
	FillWatch *watcher = nullptr;
	mutable std::atomic<bool> rerr{false};  // a reread failed
};

}  // namespace kv
