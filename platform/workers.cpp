// The pool on threads. Each part has a state, free, taken or done,
// changed by compare-and-swap, so that a part is done once, by a
// helper or by the caller; a new job is told by a new generation.
#include "platform/workers.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace kv {

enum : int { part_free, part_taken, part_done };

struct Workers::State {
	std::vector<std::thread> th;
	std::mutex mu;
	std::condition_variable go, done;
	unsigned long gen = 0;
	bool stop = false;
	void (*fn)(void *, int) = nullptr;
	void *ctx = nullptr;
	int n = 0;
	std::atomic<int> state[maxparts];

	State()
	{
		for (auto &s : state)
			s.store(part_done);
	}

	// Does part k when it is still free; false when it was not.
	bool take(int k)
	{
		int f = part_free;
		if (!state[k].compare_exchange_strong(f, part_taken, std::memory_order_acquire))
			return false;
		fn(ctx, k);
		state[k].store(part_done, std::memory_order_release);
		return true;
	}

	void helper()
	{
		unsigned long seen = 0;
		std::unique_lock<std::mutex> lk(mu);
		for (;;) {
			go.wait(lk, [&] { return stop || gen != seen; });
			if (stop)
				return;
			seen = gen;
			int parts = n;
			lk.unlock();
			bool any = false;
			for (int k = 0; k < parts; k++)
				any |= take(k);
			lk.lock();
			if (any)
				done.notify_all();
		}
	}
};

Workers::Workers(int n) : st(std::make_unique<State>())
{
	st->th.reserve(static_cast<size_t>(n > 0 ? n : 0));
	for (int i = 0; i < n; i++) {
		try {
			st->th.emplace_back([s = st.get()] { s->helper(); });
		} catch (const std::system_error &) {
			break;  // fewer helpers, then
		}
	}
}

Workers::~Workers()
{
	finish();
	{
		std::lock_guard<std::mutex> lk(st->mu);
		st->stop = true;
	}
	st->go.notify_all();
	for (auto &t : st->th)
		t.join();
}

int Workers::spare(int busy)
{
	int n = static_cast<int>(std::thread::hardware_concurrency()) - busy;
	return n < 0 ? 0 : n;
}

int Workers::helpers() const { return static_cast<int>(st->th.size()); }

void Workers::start(void (*fn)(void *, int), void *ctx, int n)
{
	std::lock_guard<std::mutex> lk(st->mu);
	st->fn = fn;
	st->ctx = ctx;
	st->n = n < maxparts ? n : maxparts;
	for (int k = 0; k < st->n; k++)
		st->state[k].store(part_free, std::memory_order_release);
	st->gen++;
	st->go.notify_all();
}

void Workers::claim(int k)
{
	if (st->take(k))
		return;
	if (st->state[k].load(std::memory_order_acquire) == part_done)
		return;
	std::unique_lock<std::mutex> lk(st->mu);
	st->done.wait(lk, [&] { return st->state[k].load(std::memory_order_acquire) == part_done; });
}

void Workers::finish()
{
	for (int k = 0; k < st->n; k++)
		claim(k);
}

}  // namespace kv
