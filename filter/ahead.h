// The look-ahead: the helpers of a Workers pool judge the ordinary lines
// of each new buffer of input before the event loop reaches them, and
// the loop reads their verdicts. The verdicts are on the reader's own
// bytes, the ones the loop logs and writes; the loop applies them in
// order, so the result is the loop's own judging, done earlier.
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

	// Watches in's buffer from now on; the pool's helpers judge by rule.
	Ahead(const LineRule &rule, TextReader &in, Workers &pool);
	~Ahead() override;
	Ahead(const Ahead &) = delete;
	Ahead &operator=(const Ahead &) = delete;

	// The verdict on the ordinary line whose line feed is lf, in the
	// reader's buffer since its last fill.
	uint8_t verdict(const char *lf)
	{
		size_t x = static_cast<size_t>(lf - base);
		reach(x);
		return verdicts[x];
	}
	// The loop may change the bytes of the line that begins at `at` in
	// the reader's buffer: no helper may be reading them.
	void touch(size_t at) { reach(at); }

private:
	void changing() override;
	void filled(char *buf, size_t end) override;
	static void judge(void *ctx, int part);
	// Claims the part that holds byte x, when no earlier call has.
	void reach(size_t x)
	{
		while (cur + 1 < parts && x >= bounds[cur + 1]) {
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
	int nparts;           // parts of a full buffer
	std::unique_ptr<uint8_t[]> verdicts;  // by the place of each line feed
	const char *base = nullptr;
	// The new bytes are cut at line starts into parts: part k is
	// bounds[k] up to bounds[k + 1].
	size_t bounds[maxparts + 1] = {};
	int parts = 0;
	int cur = 0;           // the part the loop is in
	bool claimed = true;   // whether that part is judged
};

}  // namespace kv
