// A fixed pool of helper threads that share one job at a time. A job is
// cut into parts; the helpers take them in turn, and the caller, before
// it needs the work of a part, claims it: done already, or waited for,
// or done by the caller itself when no helper has taken it yet. The
// threads are made when the pool is; a pool of no helpers (or none to
// be had) is the same pool, in which the caller does every part as it
// claims it.
#pragma once
#include <chrono>
#include <memory>

namespace kv {

class Workers {
public:
	static constexpr int maxparts = 16;

	// Up to n helpers.
	explicit Workers(int n);
	~Workers();
	Workers(const Workers &) = delete;
	Workers &operator=(const Workers &) = delete;

	// How many helpers the machine has room for beside busy threads of
	// this process and the threads of other work running now.
	static int spare(int busy);
	int helpers() const;

	// Starts a job of n parts (at most maxparts): fn(ctx, part) for each.
	// Every part of the job before must be claimed, or finish() called.
	// A helper done with its parts looks for the next job for up to
	// linger before it sleeps: the caller's guess of when it comes.
	void start(void (*fn)(void *ctx, int part), void *ctx, int n,
	           std::chrono::microseconds linger = std::chrono::microseconds(0));
	// Returns once part k of the job is done.
	void claim(int k);
	// Returns once every part of the job is done.
	void finish();

private:
	struct State;
	std::unique_ptr<State> st;
};

}  // namespace kv
