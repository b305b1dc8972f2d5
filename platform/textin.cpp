#include "platform/textin.h"

#include <cstring>

namespace kv {

TextReader::TextReader(ByteSource &s, size_t bufsize, bool ahead)
    : src(s), cap(bufsize), ring(s, 4, 2 * bufsize, bufsize, ahead)
{
}

// Takes the next buffer read, what is left of this one moved into its
// room; false when no bytes came.
bool TextReader::fill()
{
	if (eof)
		return false;
	if (lim < pos)
		lim = pos;
	char *nb;
	const uint32_t *found;
	size_t nfound;
	long r = ring.next(nb, found, nfound);
	if (r > 0) {
		places = found;
		seen = nfound;
		// What is left, with the text kept, ends where the bytes read
		// begin.
		size_t from = keepat ? static_cast<size_t>(keepat - cb) : pos;
		size_t left = end - from, base = cap - left;
		if (left > 0)
			memcpy(nb + base, cb + from, left);
		if (holding)
			ring.release();
		holding = true;
		pos = base + pos - from;
		lim = base + lim - from;
		if (keepat)
			keepat = nb + base;
		cb = nb;
		end = cap + static_cast<size_t>(r);
		total += static_cast<uint64_t>(r);
		// The window ends after the last line feed read, or with the
		// bytes read when those from its start on fill a buffer (what is
		// left is then at most a piece, and always fits the room).
		size_t i = end;
		while (i > cap && cb[i - 1] != '\n')
			i--;
		if (i > cap)
			lim = i;
		else if (end - pos >= cap)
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
