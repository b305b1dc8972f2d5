#include "run/progress.h"

#include "platform/sys.h"

namespace kv {

constexpr int64_t every_ms = 250;

Progress::Progress(Console &c, int64_t sz) : con(c), size(sz), start(now_ms()) {}

void Progress::tick(uint64_t bytes)
{
	int64_t t = now_ms();
	if (shown && t - last < every_ms)
		return;
	// Save the cursor, behind the prompt, the first time; go back to it
	// and clear the rest of the line for every update.
	con.put(shown ? "\0338\033[K" : "\0337", shown ? 5 : 2);
	shown = true;
	last = t;
	double secs = static_cast<double>(t - start) / 1000.0;
	double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
	int pct = static_cast<int>(static_cast<int64_t>(bytes) * 100 / (size > 0 ? size : 1));
	// A speed only once a stretch of the run has been measured.
	if (t - start >= every_ms)
		say(con, " %3d%% %.0f MiB/s", pct > 100 ? 100 : pct, mib / secs);
	else
		say(con, " %3d%%", pct > 100 ? 100 : pct);
	con.flush();
}

void Progress::clear()
{
	if (!shown)
		return;
	con.put("\0338\033[K", 5);
	shown = false;
}

void Progress::put(const char *s, size_t n)
{
	clear();
	con.put(s, n);
}

}  // namespace kv
