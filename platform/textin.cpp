#include "platform/textin.h"
#include "platform/bytes.h"

#include <cstring>

namespace kv {

TextReader::TextReader(ByteSource &s, size_t bufsize)
    : src(s), buf(new char[bufsize]), cap(bufsize) {}

// Reads more bytes behind those not yet taken; false when none came.
bool TextReader::fill()
{
	if (eof)
		return false;
	if (watcher)
		watcher->changing();
	if (pos > 0) {
		memmove(buf.get(), buf.get() + pos, end - pos);
		end -= pos;
		pos = 0;
	}
	long r = src.read(buf.get() + end, cap - end);
	if (r > 0) {
		end += static_cast<size_t>(r);
		total += static_cast<uint64_t>(r);
		if (watcher)
			watcher->filled(buf.get() + pos, end - pos);
		return true;
	}
	eof = true;
	if (r < 0) {
		err = true;
		return false;
	}
	// All that is left is buffered now: a final Ctrl-Z is no text.
	if (end > pos && buf[end - 1] == '\x1a')
		end--;
	return false;
}

bool TextReader::piece(size_t limit, char *&p, size_t &n)
{
	const size_t max = limit - 1;  // characters in one piece
	// A piece is decided by a line feed, or by max characters of which
	// the last is no CR: only a CR there needs the next byte, which may
	// make the pair that ends the piece; and a Ctrl-Z there, which is no
	// text when it is the last byte of all.
	while (!eof) {
		size_t have = end - pos;
		char last = have >= max ? buf[pos + max - 1] : '\0';
		if (have > max || (have == max && last != '\r' && last != '\x1a') ||
		    findbyte(buf.get() + pos, '\n', have))
			break;
		fill();
	}
	size_t avail = end - pos;
	if (avail == 0)
		return false;
	char *s = buf.get() + pos;
	size_t win = avail < max + 1 ? avail : max + 1;
	char *lf = findbyte(s, '\n', win);
	if (lf) {
		size_t i = static_cast<size_t>(lf - s);
		if (i > 0 && s[i - 1] == '\r') {
			if (i <= max) {
				s[i - 1] = '\n';
				p = s;
				n = i;
				pos += i + 1;
				return true;
			}
		} else if (i + 1 <= max) {
			p = s;
			n = i + 1;
			pos += i + 1;
			return true;
		}
	}
	// No line end among the first max characters: they are a piece of
	// their own, and no CR LF pair lies among them.
	n = avail < max ? avail : max;
	p = s;
	pos += n;
	return true;
}

}  // namespace kv
