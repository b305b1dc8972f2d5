#include "platform/textin.h"

#include <cstring>

#include "platform/bytes.h"

namespace kv {

TextReader::TextReader(ByteSource &s, size_t bufsize) : src(s), cap(bufsize)
{
	mem[0].reset(new char[bufsize]);
	cb = mem[0].get();
}

TextReader::~TextReader() = default;

void TextReader::watch(FillWatch *w)
{
	watcher = w;
	if (w && !twice && total == 0 && src.steady()) {
		// Both buffers with room before their data for what is left of
		// the other, which is never more than a buffer.
		mem[0].reset(new char[2 * cap]);
		mem[1].reset(new char[2 * cap]);
		head = cap;
		cb = data(0);
		twice = true;
	}
}

// Reads the next buffer into the one the reader is not in.
void TextReader::readahead()
{
	long r = src.read(data(1 - cur), cap);
	if (r > 0) {
		next = ready;
		nlen = static_cast<size_t>(r);
		total += static_cast<uint64_t>(r);
		if (watcher)
			watcher->filled(data(1 - cur), nlen, false);
	} else {
		next = r == 0 ? ended : failedread;
	}
}

// Moves on into the buffer read ahead, with what is left of this one
// before it; then reads the next. False at the end or an error.
bool TextReader::move()
{
	if (next == ready) {
		if (watcher)
			watcher->changing();
		size_t left = end - pos;
		char *d = data(1 - cur);
		memcpy(d - left, cb + pos, left);
		cur = 1 - cur;
		cb = d - left;
		pos = 0;
		end = left + nlen;
		readahead();
		return true;
	}
	eof = true;
	err = next == failedread;
	return false;
}

// Reads more bytes behind those not yet taken; false when none came.
bool TextReader::fill()
{
	if (eof)
		return false;
	if (twice && next != none) {
		if (move())
			return true;
	} else {
		if (watcher)
			watcher->changing();
		if (pos > 0) {
			memmove(cb, cb + pos, end - pos);
			end -= pos;
			pos = 0;
		}
		long r = src.read(cb + end, cap - end);
		if (r > 0) {
			end += static_cast<size_t>(r);
			total += static_cast<uint64_t>(r);
			if (watcher)
				watcher->filled(cb, end, true);
			if (twice)
				readahead();
			return true;
		}
		eof = true;
		err = r < 0;
	}
	if (err)
		return false;
	// All that is left is buffered now: a final Ctrl-Z is no text.
	if (end > pos && cb[end - 1] == '\x1a')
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
