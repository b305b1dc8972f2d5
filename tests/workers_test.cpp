// The helper pool: every part of a job done once, by a helper or by the
// caller, and done before claim() returns.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/workers.h"

namespace {

struct Job {
	std::atomic<int> done[kv::Workers::maxparts] = {};
	static void run(void *ctx, int k) { static_cast<Job *>(ctx)->done[k]++; }
};

TEST(Workers, EveryPartDoneOnceWithHelpersOrWithout)
{
	for (int helpers : {0, 1, 3}) {
		kv::Workers pool(helpers);
		for (int n : {1, 2, kv::Workers::maxparts}) {
			for (int round = 0; round < 200; round++) {
				Job job;
				pool.start(Job::run, &job, n, std::chrono::microseconds(round % 2 ? 100 : 0));
				// Claimed in order, in reverse, or all at once.
				if (round % 3 == 0) {
					for (int k = 0; k < n; k++) {
						pool.claim(k);
						ASSERT_EQ(job.done[k].load(), 1) << helpers << " helpers, part " << k;
					}
				} else if (round % 3 == 1) {
					for (int k = n - 1; k >= 0; k--) {
						pool.claim(k);
						ASSERT_EQ(job.done[k].load(), 1) << helpers << " helpers, part " << k;
					}
				}
				pool.finish();
				for (int k = 0; k < n; k++)
					ASSERT_EQ(job.done[k].load(), 1) << helpers << " helpers, part " << k;
				for (int k = n; k < kv::Workers::maxparts; k++)
					ASSERT_EQ(job.done[k].load(), 0);
			}
		}
	}
}

// A part a helper holds: claim() returns only once the helper is done
// with it. The helper is held until the test lets it go, so a claim that
// did not wait sees the part unfinished, however fast the machine.
TEST(Workers, ClaimWaitsForThePartAHelperHolds)
{
	struct Held {
		std::atomic<bool> taken{false}, go{false}, finished{false};
		std::thread::id caller;
		static void run(void *ctx, int)
		{
			Held &h = *static_cast<Held *>(ctx);
			if (std::this_thread::get_id() == h.caller)
				return;  // not the case under test: the caller took it first
			h.taken = true;
			while (!h.go)
				std::this_thread::yield();
			h.finished = true;
		}
	};
	kv::Workers pool(1);
	ASSERT_EQ(pool.helpers(), 1);
	int held = 0;
	for (int round = 0; round < 20 && held < 5; round++) {
		Held h;
		h.caller = std::this_thread::get_id();
		pool.start(Held::run, &h, 1);
		// Give the helper the part before the caller claims it.
		auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
		while (!h.taken && std::chrono::steady_clock::now() < until)
			std::this_thread::yield();
		if (!h.taken) {
			pool.finish();
			continue;
		}
		held++;
		std::atomic<bool> sawfinished{false};
		std::thread claimer([&] {
			pool.claim(0);
			sawfinished = h.finished.load();
		});
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		h.go = true;
		claimer.join();
		EXPECT_TRUE(sawfinished) << "claim returned while a helper held the part";
		pool.finish();
	}
	EXPECT_GT(held, 0) << "the helper never took a part";
}

}  // namespace
