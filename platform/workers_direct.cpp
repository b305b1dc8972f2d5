// The pool where no helper thread is used: the caller does each part of
// a job when it claims it.
#include "platform/workers.h"

namespace kv {

struct Workers::State {
	void (*fn)(void *, int, int) = nullptr;
	void *ctx = nullptr;
	int n = 0;
	bool done[maxparts] = {};
};

Workers::Workers(int) : st(std::make_unique<State>()) {}

Workers::~Workers() = default;

int Workers::spare(int) { return 0; }

int Workers::helpers() const { return 0; }

void Workers::start(void (*fn)(void *, int, int), void *ctx, int n)
{
	st->fn = fn;
	st->ctx = ctx;
	st->n = n < maxparts ? n : maxparts;
	for (int k = 0; k < st->n; k++)
		st->done[k] = false;
}

void Workers::claim(int k)
{
	if (!st->done[k]) {
		st->done[k] = true;
		st->fn(st->ctx, k, 0);
	}
}

void Workers::finish()
{
	for (int k = 0; k < st->n; k++)
		claim(k);
}

}  // namespace kv
