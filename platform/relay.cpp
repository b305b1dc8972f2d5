// A ring of buffers to write and a stack of empty ones, both fixed,
// under one lock; the writer thread takes from the ring. Without that
// thread, give() writes at once.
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
	std::unique_ptr<char[]> mem;
	std::vector<char *> empty;       // buffers free to fill
	std::vector<char *> ring;        // buffers to write, in order
	std::vector<size_t> lens;
	size_t head = 0;                 // the ring's first entry
	// The ring's length: changed under the lock, looked at without it by
	// the writer before it sleeps.
	std::atomic<size_t> count{0};
	bool busy = false;               // the writer holds a buffer
	std::atomic<bool> done{false};
	std::atomic<bool> err{false};
	std::mutex mu;
	std::condition_variable more;    // to the writer: a buffer, or done
	std::condition_variable freed;   // to the filler: a buffer is free
	std::thread th;
	bool threaded = false;

	State(ByteSink &d, int n, size_t size) : dst(d), mem(new char[static_cast<size_t>(n) * size]())
	{
		empty.reserve(static_cast<size_t>(n));
		ring.resize(static_cast<size_t>(n));
		lens.resize(static_cast<size_t>(n));
		for (int i = 0; i < n; i++)
			empty.push_back(mem.get() + static_cast<size_t>(i) * size);
	}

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
			char *b = ring[head];
			size_t n = lens[head];
			head = (head + 1) % ring.size();
			count--;
			busy = true;
			lk.unlock();
			write(b, n);
			lk.lock();
			busy = false;
			empty.push_back(b);
			freed.notify_one();
		}
	}
};

int processors() { return native::cpus(); }

Relay::Relay(ByteSink &dst, int nbufs, size_t bufsize, bool threaded)
    : st(std::make_unique<State>(dst, !threaded ? 1 : nbufs < 2 ? 2 : nbufs, bufsize)),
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
	st->freed.wait(lk, [this] { return !st->empty.empty(); });
	char *b = st->empty.back();
	st->empty.pop_back();
	return b;
}

void Relay::give(char *buf, size_t n)
{
	if (!st->threaded) {
		st->write(buf, n);
		std::lock_guard<std::mutex> lk(st->mu);
		st->empty.push_back(buf);
		return;
	}
	{
		std::lock_guard<std::mutex> lk(st->mu);
		size_t at = (st->head + st->count) % st->ring.size();
		st->ring[at] = buf;
		st->lens[at] = n;
		st->count++;
	}
	st->more.notify_one();
}

bool Relay::sync()
{
	std::unique_lock<std::mutex> lk(st->mu);
	st->freed.wait(lk, [this] { return st->count == 0 && !st->busy; });
	return !failed();
}

bool Relay::failed() const { return st->err.load(std::memory_order_acquire); }

int Relay::error() const { return failed() ? st->dst.error() : 0; }

bool Relay::threaded() const { return st->threaded; }

}  // namespace kv
