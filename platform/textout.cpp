#include "platform/textout.h"

#include <cstring>

namespace kv {

TextWriter::TextWriter(ByteSink &d, size_t bufsize)
    : dst(&d), own(new char[bufsize]), buf(own.get()), cap(bufsize) {}

TextWriter::TextWriter(Relay &r) : relay(&r), buf(r.take()), cap(r.bufsize()) {}

TextWriter::~TextWriter() = default;

void TextWriter::drain()
{
	if (len > 0 && !err) {
		if (relay) {
			relay->give(buf, len);
			buf = relay->take();
		} else if (!dst->write(buf, len)) {
			err = true;
		}
	}
	len = 0;
}

void TextWriter::putlong(const char *s, size_t n)
{
	while (n > 0) {
		if (len == cap)
			drain();
		size_t k = cap - len < n ? cap - len : n;
		memcpy(buf + len, s, k);
		len += k;
		s += k;
		n -= k;
	}
}

void TextWriter::putc(char c)
{
	if (c == '\n') {
		putraw("\r\n", 2);
		return;
	}
	if (len == cap)
		drain();
	buf[len++] = c;
}

void TextWriter::put(const char *s, size_t n)
{
	while (n > 0) {
		const char *lf = static_cast<const char *>(memchr(s, '\n', n));
		size_t k = lf ? static_cast<size_t>(lf - s) : n;
		if (len + k + 2 <= cap) {
			memcpy(buf + len, s, k);
			len += k;
		} else {
			putraw(s, k);
		}
		if (!lf)
			return;
		putraw("\r\n", 2);
		s += k + 1;
		n -= k + 1;
	}
}

bool TextWriter::flush()
{
	drain();
	if (relay && !relay->sync())
		err = true;
	return !err;
}

}  // namespace kv
