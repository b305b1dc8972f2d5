// Text-mode output: every line feed is written as CR LF. Fully
// buffered, in the buffers of a relay; the first failed write makes the
// writer fail for good.
#pragma once
#include <cstddef>
#include <cstring>
#include <memory>

#include "platform/bytes.h"
#include "platform/relay.h"

namespace kv {

class TextWriter {
public:
	// Writes through the relay's buffers (and its thread, if it has one).
	explicit TextWriter(Relay &relay);
	TextWriter(const TextWriter &) = delete;
	TextWriter &operator=(const TextWriter &) = delete;

	// Writes text, each line feed as CR LF.
	void put(const char *s, size_t n);
	// Writes bytes as they are: no line feed among them, or the CR LF
	// pairs of text already in its written form.
	void putraw(const char *s, size_t n)
	{
		if (len + n <= cap) {
			copybytes(buf + len, s, n);
			len += n;
			return;
		}
		putlong(s, n);
	}
	// Writes the buffered bytes; false once any write has failed.
	bool flush();
	bool failed() const { return relay->failed(); }
	// The system's code for the failure, 0 when none is known.
	int error() const { return relay->error(); }

private:
	void drain(bool all = false);
	void pass(bool all);
	void handon();
	void putlong(const char *s, size_t n);

	Relay *relay;
	// A relay whose thread writes its buffers: the text is gathered in
	// buf, a small buffer of this thread's, and passed on into rbuf.
	char *rbuf = nullptr;
	size_t rlen = 0;
	std::unique_ptr<char[]> own;
	char *buf;
	size_t cap;
	size_t len = 0;
};

}  // namespace kv
