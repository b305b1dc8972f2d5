// The pool on threads. Each part has a state, free, taken or done,
// changed by compare-and-swap, so that a part is done once, by a
// helper or by the caller; a new job is told by a new generation.
// Parts take microseconds: who waits for one, or for the next job,
// spins a while before it sleeps.
#include "platform/workers.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/sys/native.h"

namespace kv {

enum : int { part_free, part_taken, part_done };

static inline void relax()
{
#if defined(__x86_64__) || defined(__i386__)
	__builtin_ia32_pause();
#else
	std::this_thread::yield();
#endif
}

// How long a helper looks for the next job, and the caller for a part,
// before they sleep: a buffer of input is judged in about a tenth of a
// millisecond, a part in microseconds.
constexpr auto jobspin = std::chrono::microseconds(1000);
constexpr auto partspin = std::chrono::microseconds(200);

// Waits until ready() holds or limit has passed; what ready() said last.
template <class F> static bool spin(F ready, std::chrono::microseconds limit)
{
	auto until = std::chrono::steady_clock::now() + limit;
	for (;;) {
		for (int i = 0; i < 64; i++) {
			if (ready())
				return true;
			relax();
		}
		if (std::chrono::steady_clock::now() >= until)
			return ready();
	}
}

struct Workers::State {
	std::vector<std::thread> th;
	std::mutex mu;
	std::condition_variable go, done;
	std::atomic<unsigned long> gen{0};
	std::atomic<bool> stop{false};
	std::atomic<int> idle{0};     // helpers asleep until the next job
	std::atomic<int> waiting{0};  // callers asleep until a part is done
	void (*fn)(void *, int, int) = nullptr;
	void *ctx = nullptr;
	std::atomic<int> n{0};
	// Each part's state on a cache line of its own: the helpers mark
	// theirs done while the caller reads another.
	struct alignas(64) Slot {
		std::atomic<int> v{part_done};
	};
	Slot state[maxparts];

	// Does part k when it is still free; false when it was not.
	bool take(int k, int who)
	{
		int f = part_free;
		if (!state[k].v.compare_exchange_strong(f, part_taken, std::memory_order_acquire))
			return false;
		fn(ctx, k, who);
		state[k].v.store(part_done);
		if (waiting.load() > 0) {
			std::lock_guard<std::mutex> lk(mu);
			done.notify_all();
		}
		return true;
	}

	bool isdone(int k) const { return state[k].v.load() == part_done; }

	void helper(int who)
	{
		unsigned long seen = 0;
		// Whether the last job came within the time a helper looks for
		// one: when jobs come slowly (a slow pipe), it sleeps at once.
		bool quick = true;
		for (;;) {
			auto news = [&] { return stop.load() || gen.load() != seen; };
			auto t0 = std::chrono::steady_clock::now();
			if (!spin(news, quick ? jobspin : std::chrono::microseconds(0))) {
				std::unique_lock<std::mutex> lk(mu);
				idle++;
				go.wait(lk, news);
				idle--;
			}
			quick = std::chrono::steady_clock::now() - t0 < jobspin;
			if (stop.load())
				return;
			seen = gen.load();
			int parts = n.load();
			for (int k = 0; k < parts; k++)
				take(k, who);
		}
	}
};

Workers::Workers(int n) : st(std::make_unique<State>())
{
	st->th.reserve(static_cast<size_t>(n > 0 ? n : 0));
	for (int i = 0; i < n; i++) {
		try {
			st->th.emplace_back([s = st.get(), i] { s->helper(i + 1); });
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
	int n = native::cpus() - busy;
	return n < 0 ? 0 : n;
}

int Workers::helpers() const { return static_cast<int>(st->th.size()); }

void Workers::start(void (*fn)(void *, int, int), void *ctx, int n)
{
	st->fn = fn;
	st->ctx = ctx;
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
	if (st->isdone(k) || st->take(k, 0) || spin([&] { return st->isdone(k); }, partspin))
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
