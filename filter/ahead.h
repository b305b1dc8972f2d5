// The look-ahead: the helpers of a Workers pool judge the ordinary lines
// of each new buffer of input before the event loop reaches them, and
// the loop reads their verdicts. The verdicts are on the reader's own
// bytes, the ones the loop logs and writes; the loop applies them in
// order, so the result is the loop's own judging, done earlier. Where
// the reader reads one buffer ahead (a regular file), the helpers judge
// the next buffer while the loop goes through this one, which then has
// every verdict in when the loop gets there.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "filter/rule.h"
#include "platform/textin.h"

namespace kv {

class Workers;

class Ahead : private FillWatch {
public:
	static constexpr int maxparts = 16;  // parts of a buffer, at most

	// Watches in's buffers from now on; the pool's helpers judge by rule.
	Ahead(const LineRule &rule, TextReader &in, Workers &pool);
	~Ahead() override;
	Ahead(const Ahead &) = delete;
	Ahead &operator=(const Ahead &) = delete;

	// The verdict on the next line, an ordinary one whose line feed is
	// lf, in the bytes the reader is in; vunknown when the loop must judge
	// it. The lines are asked for, or passed(), in order.
	uint8_t verdict(const char *lf)
	{
		size_t k = next(lf);
		return verdicts[live][k];
	}
	// The loop went past a line of its own (not an ordinary one) whose
	// line feed is lf.
	void passed(const char *lf) { next(lf); }
	// The loop may change the bytes of the line that begins at `at` in
	// the reader's buffer: no helper may be reading them.
	void touch(const char *at)
	{
		if (!done[live])
			reach(static_cast<size_t>(at - base[live]));
	}

private:
	void changing() override;
	void filled(char *buf, size_t n, bool now) override;
	static void judge(void *ctx, int part);
	// The place of the verdict on the line whose line feed is lf, the
	// next in order: the line's number in its part, behind the part's
	// start, so that a part's verdicts lie together and the loop reads few
	// cache lines of them.
	size_t next(const char *lf)
	{
		size_t x = static_cast<size_t>(lf - base[live]);
		const size_t *b = bounds[live];
		if (!done[live])
			reach(x);
		while (lp + 1 < parts[live] && x >= b[lp + 1]) {
			lp++;
			ll = 0;
		}
		return b[lp] + ll++;
	}
	// Claims the part of the job under way that holds byte x, when no
	// earlier call has.
	void reach(size_t x)
	{
		while (cur + 1 < parts[pend] && x >= bounds[pend][cur + 1]) {
			cur++;
			claimed = false;
		}
		if (!claimed)
			claim();
	}
	void claim();

	const LineRule &rule;
	TextReader &in;
	Workers &pool;
	int nparts;  // parts of a full buffer
	// The verdicts on two stretches of bytes, by the place of each line
	// feed: the one the reader is in (live), and the one the helpers
	// judge (pend), which is the same one unless the reader reads ahead.
	std::unique_ptr<uint8_t[]> verdicts[2];
	const char *base[2] = {};
	bool done[2] = {true, true};  // all its verdicts are in
	bool early[2] = {};           // read ahead: its first line began before it
	int live = 0, pend = 0;
	// The bytes of each are cut at line starts into parts: part k is
	// bounds[k] up to bounds[k + 1].
	size_t bounds[2][maxparts + 1] = {};
	int parts[2] = {};
	int cur = 0;           // the part of the job under way the loop is in
	bool claimed = true;   // whether that part is judged
	int lp = 0;            // the part of live the loop is in
	size_t ll = 0;         // and the number of its next line there
};

}  // namespace kv
