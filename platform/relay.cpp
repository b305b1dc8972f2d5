// A ring of buffers, filled and emptied in turn, under one lock: from
// head on, count buffers are filled (given to be written, or read) and
// not yet emptied (written, or released by the taker), the taker's
// held ones first when reading. The thread writes the one at head, or
// reads into the one after the last filled. Without that thread, give()
// writes at once and next() reads at once.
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
#if defined(_WIN32)
#include <windows.h>
#endif

namespace kv {

#if defined(_WIN32)
// On Windows the lock and its conditions are the system's own: those of
// the C++ runtime (winpthreads) make each wait, and each wake of a thread
// asleep, a call into the kernel (under Wine a round trip to its server).
struct Lock {
	void lock() { AcquireSRWLockExclusive(&l); }
	void unlock() { ReleaseSRWLockExclusive(&l); }
	SRWLOCK l = SRWLOCK_INIT;
};

class Cond {
public:
	template <class F> void wait(std::unique_lock<Lock> &lk, F ready)
	{
		while (!ready())
			SleepConditionVariableSRW(&c, &lk.mutex()->l, INFINITE, 0);
	}
	void notify_one() { WakeConditionVariable(&c); }
	void notify_all() { WakeAllConditionVariable(&c); }

private:
	CONDITION_VARIABLE c = CONDITION_VARIABLE_INIT;
};
#else
using Lock = std::mutex;
using Cond = std::condition_variable;
#endif

// How long the thread looks for its next buffer before it sleeps, when
// buffers came that fast before: waking it would cost the other side
// more than a buffer's write takes it.
constexpr std::chrono::microseconds relaylinger{500};

struct Relay::State {
	ByteSink *dst;
	ByteSource *src;
	size_t nbufs, size, room;
	std::unique_ptr<char[]> mem;
	std::vector<long> lens;
	// Reading: the places the look found in each buffer, and how many.
	std::vector<uint32_t> at;
	std::vector<size_t> seen;
	const ByteLook *look = nullptr;
	size_t head = 0;
	// The buffers filled, changed under the lock, looked at without it
	// by the thread before it sleeps.
	std::atomic<size_t> count{0};
	size_t held = 0;     // reading: the taker's buffers, from head on
	bool inread = false; // the thread is in a read
	bool inlook = false; // the thread is in a look
	// Reading: the first buffer was asked for. Nothing is read before,
	// for a relay may be made and dropped before the run begins.
	std::atomic<bool> asked{false};
	std::atomic<bool> done{false};
	std::atomic<bool> err{false};
	Lock mu;
	Cond more;    // to the thread: a buffer, or done
	Cond freed;   // to the other side
	std::thread th;
	bool threaded = false;

	State(ByteSink *d, ByteSource *s, size_t n, size_t sz, size_t rm)
	    : dst(d), src(s), nbufs(n), size(sz), room(rm), mem(new char[n * sz]()), lens(n), at(s ? n * ByteLook::most : 0), seen(n) {}

	char *buf(size_t i) { return mem.get() + i % nbufs * size; }
	uint32_t *places(size_t i) { return at.data() + i % nbufs * ByteLook::most; }

	void write(const char *b, size_t n)
	{
		if (!err.load(std::memory_order_relaxed) && n > 0 && !dst->write(b, n))
			err.store(true, std::memory_order_release);
	}

	// Looks at the r bytes read into buffer i with l.
	void lookat(const ByteLook *l, size_t i, long r)
	{
		seen[i] = l && r > 0 ? l->look(buf(i) + room, static_cast<size_t>(r), places(i)) : 0;
	}

	// Whether the thread has a buffer to write or to read into.
	bool ready() const { return src ? asked.load() && count.load() < nbufs : count.load() > 0; }

	void run()
	{
		// Whether the last buffer came within the linger.
		bool quick = true;
		std::unique_lock<Lock> lk(mu);
		for (;;) {
			if (!ready() && !done.load()) {
				lk.unlock();
				auto t0 = std::chrono::steady_clock::now();
				spin([this] { return ready() || done.load(); },
				     quick ? relaylinger : std::chrono::microseconds(0));
				lk.lock();
				more.wait(lk, [this] { return ready() || done.load(); });
				quick = std::chrono::steady_clock::now() - t0 < relaylinger;
			}
			// Writing ends when all given is written; reading at once.
			if (done.load() && (src || count == 0))
				return;
			if (src) {
				size_t i = (head + count) % nbufs;
				inread = true;
				lk.unlock();
				long r = src->read(buf(i) + room, size - room);
				lk.lock();
				inread = false;
				// Let go in the read: the look may be gone.
				if (done.load())
					return;
				const ByteLook *l = look;
				inlook = true;
				lk.unlock();
				lookat(l, i, r);
				lk.lock();
				inlook = false;
				lens[i] = r;
				count++;
				freed.notify_all();
				if (r <= 0)
					return;
				continue;
			}
			char *b = buf(head);
			size_t n = static_cast<size_t>(lens[head]);
			lk.unlock();
			write(b, n);
			lk.lock();
			head = (head + 1) % nbufs;
			count--;
			freed.notify_one();
		}
	}

	// Starts the thread; without one to be had, the relay does its I/O
	// inline.
	void start(std::shared_ptr<State> self)
	{
		try {
			th = std::thread([s = std::move(self)] { s->run(); });
			threaded = true;
		} catch (const std::system_error &) {
		}
	}
};

int processors() { return native::cpus(); }

Relay::Relay(ByteSink &dst, int nbufs, size_t bufsize, bool threaded)
    : st(std::make_shared<State>(&dst, nullptr,
                                 !threaded ? 1 : nbufs < 2 ? 2 : static_cast<size_t>(nbufs),
                                 bufsize, 0)),
      size(bufsize)
{
	if (threaded)
		st->start(st);
}

Relay::Relay(ByteSource &src, int nbufs, size_t bufsize, size_t room, bool threaded)
    : st(std::make_shared<State>(nullptr, &src,
                                 !threaded ? 2 : nbufs < 3 ? 3 : static_cast<size_t>(nbufs),
                                 bufsize, room)),
      size(bufsize)
{
	if (threaded)
		st->start(st);
}

Relay::~Relay()
{
	if (!st->threaded)
		return;
	{
		std::lock_guard<Lock> lk(st->mu);
		st->done.store(true);
	}
	st->more.notify_one();
	st->th.join();
}

char *Relay::take()
{
	std::unique_lock<Lock> lk(st->mu);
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
		std::lock_guard<Lock> lk(st->mu);
		st->lens[(st->head + st->count) % st->nbufs] = static_cast<long>(n);
		st->count++;
	}
	st->more.notify_one();
}

bool Relay::sync()
{
	std::unique_lock<Lock> lk(st->mu);
	st->freed.wait(lk, [this] { return st->count == 0; });
	return !failed();
}

bool Relay::failed() const { return st->err.load(std::memory_order_acquire); }

int Relay::error() const { return failed() ? st->dst->error() : 0; }

bool Relay::threaded() const { return st->threaded; }

void Relay::lookwith(const ByteLook *l)
{
	std::unique_lock<Lock> lk(st->mu);
	st->freed.wait(lk, [this] { return !st->inlook; });
	st->look = l;
}

long Relay::next(char *&buf, const uint32_t *&at, size_t &n)
{
	State &s = *st;
	std::unique_lock<Lock> lk(s.mu);
	size_t i = (s.head + s.held) % s.nbufs;
	if (!s.threaded) {
		s.lens[i] = s.src->read(s.buf(i) + s.room, s.size - s.room);
		s.lookat(s.look, i, s.lens[i]);
		s.count++;
	} else if (!s.asked.load()) {
		s.asked.store(true);
		s.more.notify_one();
	}
	s.freed.wait(lk, [&s] { return s.count > s.held; });
	buf = s.buf(i);
	at = s.places(i);
	n = s.seen[i];
	long r = s.lens[i];
	if (r > 0)
		s.held++;
	return r;
}

void Relay::release()
{
	{
		std::lock_guard<Lock> lk(st->mu);
		st->head = (st->head + 1) % st->nbufs;
		st->count--;
		st->held--;
	}
	st->more.notify_one();
}

bool Relay::letgo()
{
	State &s = *st;
	if (!s.threaded)
		return false;
	bool inread;
	{
		std::lock_guard<Lock> lk(s.mu);
		s.done.store(true);
		inread = s.inread;
	}
	s.more.notify_one();
	// The thread holds the state it works on: it ends with the read,
	// and looks at nothing after it.
	if (inread)
		s.th.detach();
	else
		s.th.join();
	s.threaded = false;
	return inread;
}

}  // namespace kv
