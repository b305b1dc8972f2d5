// The pool on threads. Each part has a state, free, taken or done,
// changed by compare-and-swap, so that a part is done once, by a
// helper or by the caller; a new job is told by a new generation.
// Parts take microseconds: who waits for one, or for the next job,
// spins a while before it sleeps. With no helper, the caller does each
// part as it claims it.
#include "platform/workers.h"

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

enum : int { part_free, part_taken, part_done };

// How long the caller looks for a part a helper is doing before it
// sleeps: a part takes microseconds.
constexpr auto partspin = std::chrono::microseconds(200);

struct Workers::State {
	std::vector<std::thread> th;
	std::mutex mu;
	std::condition_variable go, done;
	std::atomic<unsigned long> gen{0};
	std::atomic<bool> stop{false};
	std::atomic<int> idle{0};     // helpers asleep until the next job
	std::atomic<int> waiting{0};  // callers asleep until a part is done
	void (*fn)(void *, int) = nullptr;
	void *ctx = nullptr;
	std::atomic<int> n{0};
	std::atomic<long> linger{0};  // microseconds to look for the next job
	// Each part's state on a cache line of its own: the helpers mark
	// theirs done while the caller reads another.
	struct alignas(64) Slot {
		std::atomic<int> v{part_done};
	};
	Slot state[maxparts];

	// Does part k when it is still free; false when it was not.
	bool take(int k)
	{
		int f = part_free;
		if (!state[k].v.compare_exchange_strong(f, part_taken, std::memory_order_acquire))
			return false;
		fn(ctx, k);
		state[k].v.store(part_done);
		if (waiting.load() > 0) {
			std::lock_guard<std::mutex> lk(mu);
			done.notify_all();
		}
		return true;
	}

	bool isdone(int k) const { return state[k].v.load() == part_done; }

	void helper()
	{
		unsigned long seen = 0;
		// Whether the last job came within the time the one before said:
		// when jobs come slower (a slow pipe), a helper sleeps at once.
		bool quick = false;
		std::chrono::microseconds wait{0};
		for (;;) {
			auto news = [&] { return stop.load() || gen.load() != seen; };
			auto t0 = std::chrono::steady_clock::now();
			if (!spin(news, quick ? wait : std::chrono::microseconds(0))) {
				std::unique_lock<std::mutex> lk(mu);
				idle++;
				go.wait(lk, news);
				idle--;
			}
			quick = std::chrono::steady_clock::now() - t0 < wait;
			if (stop.load())
				return;
			seen = gen.load();
			wait = std::chrono::microseconds(linger.load());
			int parts = n.load();
			for (int k = 0; k < parts; k++)
				take(k);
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
		st->stop.store(true);
	}
	st->go.notify_all();
	for (auto &t : st->th)
		t.join();
}

int Workers::spare(int busy)
{
	int n = native::cpus() - busy - native::othersrunning();
	return n < 0 ? 0 : n;
}

int Workers::helpers() const { return static_cast<int>(st->th.size()); }

void Workers::start(void (*fn)(void *, int), void *ctx, int n, std::chrono::microseconds linger)
{
	st->fn = fn;
	st->ctx = ctx;
	st->linger.store(static_cast<long>(linger.count()));
	st->n.store(n < maxparts ? n : maxparts);
	for (int k = 0; k < st->n.load(); k++)
		st->state[k].v.store(part_free, std::memory_order_release);
	{
		std::lock_guard<std::mutex> lk(st->mu);
		st->gen.fetch_add(1);
	}
	if (st->idle.load() > 0)
		st->go.notify_all();
}

void Workers::claim(int k)
{
	if (st->isdone(k) || st->take(k) || spin([&] { return st->isdone(k); }, partspin))
		return;
	std::unique_lock<std::mutex> lk(st->mu);
	st->waiting++;
	st->done.wait(lk, [&] { return st->isdone(k); });
	st->waiting--;
}

void Workers::finish()
{
	for (int k = 0; k < st->n.load(); k++)
		claim(k);
}

}  // namespace kv
