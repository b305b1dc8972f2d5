#include "platform/textin.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/bytes.h"
#include "platform/spin.h"

namespace kv {

// How long the thread that reads ahead looks for the loop's next ask
// before it sleeps, and the loop for a read: a buffer takes the loop a
// few tens of microseconds, a read less.
constexpr std::chrono::microseconds readlinger{1000};
constexpr std::chrono::microseconds readspin{200};

// The thread that reads ahead: it makes each read the loop asks for, in
// order. Both sides look a while for the other before they sleep: a
// buffer takes the loop microseconds.
struct TextReader::Thread {
	std::mutex mu;
	std::condition_variable cv;
	std::atomic<uint64_t> want{0};  // reads asked for
	std::atomic<uint64_t> made{0};  // reads made
	std::atomic<bool> stop{false};
	std::thread t;

	void run(TextReader &rd)
	{
		// Whether the loop asked within the time before: when it asks
		// slower (its output waits), the thread sleeps at once.
		bool quick = true;
		for (uint64_t k = made.load();; k++) {
			auto wanted = [&] { return stop.load() || want.load() > k; };
			auto t0 = std::chrono::steady_clock::now();
			if (!spin(wanted, quick ? readlinger : std::chrono::microseconds(0))) {
				std::unique_lock<std::mutex> lk(mu);
				cv.wait(lk, wanted);
			}
			quick = std::chrono::steady_clock::now() - t0 < readlinger;
			if (stop.load())
				return;
			rd.doread(k);
			{
				std::lock_guard<std::mutex> lk(mu);
				made.store(k + 1);
			}
			cv.notify_all();
		}
	}
};

TextReader::TextReader(ByteSource &s, size_t bufsize) : src(s), cap(bufsize)
{
	mem[0].reset(new char[bufsize]);
	cb = mem[0].get();
}

TextReader::~TextReader()
{
	if (th) {
		{
			std::lock_guard<std::mutex> lk(th->mu);
			th->stop.store(true);
		}
		th->cv.notify_all();
		th->t.join();
	}
}

void TextReader::readahead(bool thread)
{
	if (nbuf > 1 || total > 0 || !src.steady())
		return;
	// Each buffer with room before its data for what is left of the one
	// before, which is never more than a buffer.
	int n = thread ? 3 : 2;
	for (int k = 0; k < n; k++)
		mem[k].reset(new char[2 * cap]);
	head = cap;
	cb = data(0);
	nbuf = 2;
	if (!thread)
		return;
	auto t = std::make_unique<Thread>();
	// Read 0 is the loop's own; the thread makes those after it.
	t->want.store(1);
	t->made.store(1);
	try {
		t->t = std::thread([s = t.get(), this] { s->run(*this); });
	} catch (const std::system_error &) {
		return;  // read ahead in this thread, then
	}
	th = std::move(t);
	nbuf = 3;
}

void TextReader::watch(FillWatch *w)
{
	watcher = w;
	if (w)
		readahead(false);
}

// Makes read k, into its buffer.
void TextReader::doread(uint64_t k)
{
	int b = slot(k);
	if (!over) {
		lastread = src.read(data(b), cap);
		over = lastread <= 0;
	}
	got[b] = lastread;
}

// Asks for the next read, into the buffer the reader has left: made by
// the thread, or here at once.
void TextReader::ask()
{
	uint64_t k = asked++;
	if (!th) {
		doread(k);
		return;
	}
	{
		std::lock_guard<std::mutex> lk(th->mu);
		th->want.store(k + 1);
	}
	th->cv.notify_all();
}

// What read k gave, once it is made.
long TextReader::await(uint64_t k)
{
	if (th) {
		auto made = [&] { return th->made.load() > k; };
		if (!spin(made, readspin)) {
			std::unique_lock<std::mutex> lk(th->mu);
			th->cv.wait(lk, made);
		}
	}
	return got[slot(k)];
}

// Tells the watcher of the buffer the reader moves into next.
void TextReader::announce()
{
	if (!watcher)
		return;
	long r = await(taken);
	if (r > 0)
		watcher->filled(data(slot(taken)), static_cast<size_t>(r), false);
}

// Reading ahead, the first buffer: read here, then the reads after it
// asked for.
bool TextReader::first()
{
	doread(0);
	asked = 1;
	if (got[0] <= 0) {
		eof = true;
		err = got[0] < 0;
		return false;
	}
	end = static_cast<size_t>(got[0]);
	total = end;
	taken = 1;
	if (watcher)
		watcher->filled(cb, end, true);
	while (asked < static_cast<uint64_t>(nbuf))
		ask();
	announce();
	return true;
}

// Moves on into the buffer read next, with what is left of this one
// before it, and asks for a read into this one. False at the end or an
// error.
bool TextReader::move()
{
	long r = await(taken);
	if (r <= 0) {
		eof = true;
		err = r < 0;
		return false;
	}
	if (watcher)
		watcher->changing();
	// What is left of this buffer goes before the next one's bytes, with
	// the text kept.
	char *from = keepat ? keepat : cb + pos;
	size_t left = static_cast<size_t>(cb + end - from);
	size_t at = static_cast<size_t>(cb + pos - from);
	char *d = data(slot(taken));
	memcpy(d - left, from, left);
	cb = d - left;
	pos = at;
	end = left + static_cast<size_t>(r);
	if (keepat)
		keepat = cb;
	total += static_cast<uint64_t>(r);
	taken++;
	ask();
	announce();
	return true;
}

// Reads more bytes behind those not yet taken; false when none came.
bool TextReader::fill()
{
	if (eof)
		return false;
	if (nbuf > 1) {
		if (taken == 0 ? first() : move())
			return true;
	} else {
		if (watcher)
			watcher->changing();
		// What is left goes to the buffer's start, with the text kept.
		size_t from = keepat ? static_cast<size_t>(keepat - cb) : pos;
		if (from > 0) {
			memmove(cb, cb + from, end - from);
			end -= from;
			pos -= from;
		}
		if (keepat)
			keepat = cb;
		long r = src.read(cb + end, cap - end);
		if (r > 0) {
			end += static_cast<size_t>(r);
			total += static_cast<uint64_t>(r);
			if (watcher)
				watcher->filled(cb + pos, end - pos, true);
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
