#include "platform/textin.h"

#include <cstring>

namespace kv {

TextReader::TextReader(ByteSource &s, size_t bufsize) : src(s), mem(new char[bufsize]), cap(bufsize)
{
	cb = mem.get();
}

// Reads more bytes behind those not yet taken; false when none came.
bool TextReader::fill()
{
	if (eof)
		return false;
	if (lim < pos)
		lim = pos;
	// What is left goes to the buffer's start, with the text kept.
	size_t from = keepat ? static_cast<size_t>(keepat - cb) : pos;
	if (from > 0) {
		memmove(cb, cb + from, end - from);
		end -= from;
		pos -= from;
		lim -= from;
	}
	if (keepat)
		keepat = cb;
	long r = src.read(cb + end, cap - end);
	if (r > 0) {
		size_t was = end;
		end += static_cast<size_t>(r);
		total += static_cast<uint64_t>(r);
		// The window ends after the last line feed read, or with the
		// buffer when one line fills it.
		size_t i = end;
		while (i > was && cb[i - 1] != '\n')
			i--;
		if (i > was)
			lim = i;
		else if (end == cap)
			lim = end;
		return true;
	}
	eof = true;
	err = r < 0;
	// All that is left is buffered now: a final Ctrl-Z is no text.
	if (!err && end > pos && cb[end - 1] == '\x1a')
		end--;
	lim = end;
	return false;
}

bool TextReader::piece(size_t limit, const char *&p, size_t &n)
{
	const size_t max = limit - 1;  // characters in one piece
	// A piece is decided by a line feed, or by max characters of which
	// the last is no CR: only a CR there needs the next byte, which may
	// make the pair that ends the piece; and a Ctrl-Z there, which is no
	// text when it is the last byte of all.
	while (!eof) {
		size_t have = end - pos;
		char last = have >= max ? cb[pos + max - 1] : '\0';
		if (have > max || (have == max && last != '\r' && last != '\x1a') ||
		    findbyte(cb + pos, '\n', have))
			break;
		fill();
	}
	size_t avail = end - pos;
	if (avail == 0)
		return false;
	char *s = cb + pos;
	p = s;
	size_t win = avail < max + 1 ? avail : max + 1;
	if (char *lf = findbyte(s, '\n', win)) {
		size_t i = static_cast<size_t>(lf - s);
		if (i > 0 && s[i - 1] == '\r') {
			if (i <= max) {
				memcpy(pb, s, i - 1);
				pb[i - 1] = '\n';
				p = pb;
				n = i;
				pos += i + 1;
				return true;
			}
		} else if (i + 1 <= max) {
			n = i + 1;
			pos += i + 1;
			return true;
		}
	}
	// No line end among the first max characters: they are a piece of
	// their own, and no CR LF pair lies among them.
	n = avail < max ? avail : max;
	pos += n;
	return true;
}

}  // namespace kv
