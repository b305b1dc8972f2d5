// A ring of buffers, filled and written in turn, under one lock: the
// one who fills them holds the buffer after the last given, the writer
// thread takes the first given. Without that thread, give() writes at
// once.
#include "platform/relay.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/spin.h"
#include "platform/sys/native.h"

namespace kv {

// How long the writer looks for the next buffer before it sleeps, when
// buffers came that fast before: waking it would cost the thread that
// fills them more than a buffer's write takes it.
constexpr std::chrono::microseconds relaylinger{500};

struct Relay::State {
	ByteSink &dst;
	size_t nbufs, size;
	std::unique_ptr<char[]> mem;
	std::vector<size_t> lens;
	size_t head = 0;                 // the first buffer given
	// The buffers given and not yet written, the one being written
	// among them: changed under the lock, looked at without it by the
	// writer before it sleeps.
	std::atomic<size_t> count{0};
	std::atomic<bool> done{false};
	std::atomic<bool> err{false};
	std::mutex mu;
	std::condition_variable more;    // to the writer: a buffer, or done
	std::condition_variable freed;   // to the filler: a buffer is free
	std::thread th;
	bool threaded = false;

	State(ByteSink &d, size_t n, size_t sz)
	    : dst(d), nbufs(n), size(sz), mem(new char[n * sz]()), lens(n) {}

	char *buf(size_t i) { return mem.get() + i % nbufs * size; }

	void write(const char *b, size_t n)
	{
		if (!err.load(std::memory_order_relaxed) && n > 0 && !dst.write(b, n))
			err.store(true, std::memory_order_release);
	}

	void run()
	{
		// Whether the last buffer came within the linger.
		bool quick = true;
		std::unique_lock<std::mutex> lk(mu);
		for (;;) {
			if (count == 0 && !done.load()) {
				lk.unlock();
				auto t0 = std::chrono::steady_clock::now();
				spin([this] { return count.load() > 0 || done.load(); },
				     quick ? relaylinger : std::chrono::microseconds(0));
				lk.lock();
				more.wait(lk, [this] { return count > 0 || done.load(); });
				quick = std::chrono::steady_clock::now() - t0 < relaylinger;
			}
			if (count == 0)
				return;
			char *b = buf(head);
			size_t n = lens[head];
			lk.unlock();
			write(b, n);
			lk.lock();
			head = (head + 1) % nbufs;
			count--;
			freed.notify_one();
		}
	}
};

int processors() { return native::cpus(); }

Relay::Relay(ByteSink &dst, int nbufs, size_t bufsize, bool threaded)
    : st(std::make_unique<State>(dst, !threaded ? 1 : nbufs < 2 ? 2 : static_cast<size_t>(nbufs),
                                 bufsize)),
      size(bufsize)
{
	if (!threaded)
		return;
	try {
		st->th = std::thread([s = st.get()] { s->run(); });
		st->threaded = true;
	} catch (const std::system_error &) {
		// No thread to be had: the buffers are written at once.
	}
}

Relay::~Relay()
{
	if (!st->threaded)
		return;
	{
		std::lock_guard<std::mutex> lk(st->mu);
		st->done.store(true);
	}
	st->more.notify_one();
	st->th.join();
}

char *Relay::take()
{
	std::unique_lock<std::mutex> lk(st->mu);
	st->freed.wait(lk, [this] { return st->count < st->nbufs; });
	return st->buf(st->head + st->count);
}

void Relay::give(char *buf, size_t n)
{
	if (!st->threaded) {
		st->write(buf, n);
		return;
	}
	{
		std::lock_guard<std::mutex> lk(st->mu);
		st->lens[(st->head + st->count) % st->nbufs] = n;
		st->count++;
	}
	st->more.notify_one();
}

bool Relay::sync()
{
	std::unique_lock<std::mutex> lk(st->mu);
	st->freed.wait(lk, [this] { return st->count == 0; });
	return !failed();
}

bool Relay::failed() const { return st->err.load(std::memory_order_acquire); }

int Relay::error() const { return failed() ? st->dst.error() : 0; }

bool Relay::threaded() const { return st->threaded; }

}  // namespace kv
