#include "platform/textout.h"

#include <cstring>

#include "platform/bytes.h"
#include "platform/cpu.h"

namespace kv {

// Text for a relay whose thread writes its buffers is gathered in a
// buffer this small, which stays in this thread's cache.
static const size_t gathersize = 8192;

TextWriter::TextWriter(Relay &r) : relay(&r), cap(r.bufsize())
{
	if (r.threaded()) {
		if (cap > gathersize)
			cap = gathersize;
		own.reset(new char[cap]);
		buf = own.get();
		rbuf = r.take();
	} else {
		buf = r.take();
	}
}

void TextWriter::drain(bool all)
{
	if (rbuf) {
		pass(all);
		return;
	}
	if (len > 0) {
		relay->give(buf, len);
		buf = relay->take();
	}
	len = 0;
}

// Streams the gathered bytes into the relay's buffers, giving each that
// fills; with all, the last one too, however full.
void TextWriter::pass(bool all)
{
	const size_t size = relay->bufsize();
	for (size_t i = 0; i < len;) {
		size_t k = len - i < size - rlen ? len - i : size - rlen;
		streamcopy(rbuf + rlen, buf + i, k);
		rlen += k;
		i += k;
		if (rlen == size)
			handon();
	}
	len = 0;
	if (all && rlen > 0)
		handon();
}

void TextWriter::handon()
{
	streamed();
	relay->give(rbuf, rlen);
	rbuf = relay->take();
	rlen = 0;
}

void TextWriter::putlong(const char *s, size_t n)
{
	while (n > 0) {
		if (len == cap)
			drain();
		size_t k = cap - len < n ? cap - len : n;
		copybytes(buf + len, s, k);
		len += k;
		s += k;
		n -= k;
	}
}

void TextWriter::put(const char *s, size_t n)
{
	while (n > 0) {
		const char *lf = findbyte(s, '\n', n);
		size_t k = lf ? static_cast<size_t>(lf - s) : n;
		putraw(s, k);
		if (!lf)
			return;
		putraw("\r\n", 2);
		s += k + 1;
		n -= k + 1;
	}
}

bool TextWriter::flush()
{
	drain(true);
	return relay->sync();
}

}  // namespace kv
