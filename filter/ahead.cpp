#include "filter/ahead.h"

#include <chrono>
#include <cstring>

#include "platform/bytes.h"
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

Ahead::Ahead(const LineRule &r, TextReader &i, Workers &w) : rule(r), in(i), pool(w)
{
	nparts = 4 * (w.helpers() + 1);
	if (nparts > maxparts)
		nparts = maxparts;
	// At most a verdict a byte of a buffer.
	for (auto &v : verdicts)
		v.reset(new uint8_t[i.capacity()]());
	in.watch(this);
}

Ahead::~Ahead()
{
	pool.finish();
	in.watch(nullptr);
}

// No helper may read the bytes of pend any more: their verdicts are all
// in, and the reader is in them.
void Ahead::changing()
{
	pool.finish();
	done[pend] = true;
	claimed = true;
	// Read ahead, the buffer's first line was judged from the buffer's
	// start, but it began in the one before: the loop judges it.
	if (early[pend])
		verdicts[pend][0] = vunknown;
	if (live != pend) {
		live = pend;
		lp = 0;
		ll = 0;
	}
}

void Ahead::filled(char *buf, size_t end, bool now)
{
	// Bytes read ahead go beside the ones the reader is in, whose
	// verdicts must all be in first (the pool has one job at a time);
	// others take their place.
	if (!now && !done[live]) {
		pool.finish();
		done[live] = true;
	}
	pend = now ? live : 1 - live;
	base[pend] = buf;
	early[pend] = !now;
	done[pend] = false;
	if (now) {
		live = pend;
		lp = 0;
		ll = 0;
	}
	cur = 0;
	size_t *bd = bounds[pend];
	bd[0] = 0;
	int np = static_cast<int>(end / minpart) + 1;
	if (np > nparts)
		np = nparts;
	uint8_t *v = verdicts[pend].get();
	if (np == 1) {
		// Judged here at once: too little to share.
		bd[1] = end;
		parts[pend] = 1;
		rule.block(buf, end, v);
		done[pend] = true;
		claimed = true;
		return;
	}
	for (int k = 1; k < np; k++) {
		size_t x = end * static_cast<size_t>(k) / static_cast<size_t>(np);
		if (x < bd[k - 1] + 1)
			x = bd[k - 1] + 1;
		const char *lf = x <= end ? findbyte(buf + x - 1, '\n', end - (x - 1)) : nullptr;
		bd[k] = lf ? static_cast<size_t>(lf - buf) + 1 : end;
	}
	bd[np] = end;
	parts[pend] = np;
	auto wait = fulllinger * end / in.capacity();
	pool.start(judge, this, np, std::chrono::duration_cast<std::chrono::microseconds>(wait));
	// The loop goes on in the first part at once: it judges that one
	// itself.
	claimed = false;
	if (now)
		claim();
}

void Ahead::claim()
{
	if (cur < parts[pend])
		pool.claim(cur);
	claimed = true;
}

void Ahead::judge(void *ctx, int k)
{
	Ahead &a = *static_cast<Ahead *>(ctx);
	const size_t *bd = a.bounds[a.pend];
	a.rule.block(a.base[a.pend] + bd[k], bd[k + 1] - bd[k], a.verdicts[a.pend].get() + bd[k]);
}

}  // namespace kv
