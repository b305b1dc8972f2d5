#include "run/progress.h"

#include <cstdio>

#include "platform/clock.h"

namespace kv {

constexpr int64_t every_ms = 250;
constexpr int64_t progmin = int64_t{64} << 20;  // inputs that get a progress line

Progress::Progress(Console &c, int64_t sz, StatusLine *l)
    : con(c), line(sz > progmin ? l : nullptr), size(sz), start(now_ms()) {}

void Progress::tick(uint64_t bytes)
{
	int64_t t = now_ms();
	if (!line || (shown && t - last < every_ms))
		return;
	shown = true;
	last = t;
	double secs = static_cast<double>(t - start) / 1000.0;
	double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
	int pct = static_cast<int>(static_cast<int64_t>(bytes) * 100 / size);
	if (pct > 100)
		pct = 100;
	char text[64];
	// A speed only once a stretch of the run has been measured.
	int n = t - start >= every_ms ? snprintf(text, sizeof text, " %3d%% %.0f MiB/s", pct, mib / secs)
	                              : snprintf(text, sizeof text, " %3d%%", pct);
	if (n > 0)
		line->show(text, static_cast<size_t>(n) < sizeof text ? static_cast<size_t>(n) : sizeof text - 1);
}

void Progress::clear()
{
	if (!shown)
		return;
	line->erase();
	shown = false;
}

void Progress::put(const char *s, size_t n)
{
	clear();
	con.put(s, n);
}

}  // namespace kv
