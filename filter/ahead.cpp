#include "filter/ahead.h"
#include "platform/bytes.h"

#include <chrono>
#include <cstring>

#include "platform/workers.h"

namespace kv {

static_assert(Ahead::maxparts <= Workers::maxparts, "a job has at most the pool's parts");

// Parts of a few lines cost more to hand out than to judge: a part is
// this long at least, and a buffer no longer than that is judged by
// the loop's own thread, with no helper woken.
constexpr size_t minpart = 2048;
// How long a helper looks for the next job after a full buffer, before
// it sleeps: a buffer is judged in about a tenth of a millisecond. After
// a smaller one it looks for less, in proportion, so that a slow source
// of small reads leaves the helpers asleep.
constexpr std::chrono::microseconds fulllinger{1000};

Ahead::Ahead(const LineRule &r, TextReader &i, Workers &w)
    : rule(r), in(i), pool(w), verdicts(new uint8_t[i.capacity()]())
{
	nparts = 4 * (w.helpers() + 1);
	if (nparts > maxparts)
		nparts = maxparts;
	in.watch(this);
}

Ahead::~Ahead()
{
	pool.finish();
	in.watch(nullptr);
}

// The buffer is to change: no helper may still be reading it.
void Ahead::changing() { pool.finish(); }

void Ahead::filled(char *buf, size_t end)
{
	base = buf;
	cur = 0;
	bounds[0] = 0;
	int np = static_cast<int>(end / minpart) + 1;
	if (np > nparts)
		np = nparts;
	if (np == 1) {
		// Judged here at once: too little to share.
		bounds[1] = end;
		parts = 1;
		rule.block(buf, end, verdicts.get());
		claimed = true;
		return;
	}
	for (int k = 1; k < np; k++) {
		size_t x = end * static_cast<size_t>(k) / static_cast<size_t>(np);
		if (x < bounds[k - 1] + 1)
			x = bounds[k - 1] + 1;
		const char *lf = x <= end ? findbyte(buf + x - 1, '\n', end - (x - 1))
		                          : nullptr;
		bounds[k] = lf ? static_cast<size_t>(lf - buf) + 1 : end;
	}
	bounds[np] = end;
	parts = np;
	auto wait = fulllinger * end / in.capacity();
	pool.start(judge, this, np, std::chrono::duration_cast<std::chrono::microseconds>(wait));
	// The loop goes on in the first part: it judges that one itself.
	claimed = false;
	claim();
}

void Ahead::claim()
{
	if (cur < parts)
		pool.claim(cur);
	claimed = true;
}

void Ahead::judge(void *ctx, int k)
{
	Ahead &a = *static_cast<Ahead *>(ctx);
	size_t from = a.bounds[k];
	a.rule.block(a.base + from, a.bounds[k + 1] - from, a.verdicts.get() + from);
}

}  // namespace kv
