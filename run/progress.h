// The progress line of a long run on a terminal: percent done and speed
// behind the prompt, erased before anything else is written.
#pragma once
#include <cstdint>

#include "filter/events.h"
#include "platform/console.h"
#include "platform/status.h"

namespace kv {

class Progress : public Ticker, public Console {
public:
	// size: the input's size in bytes (-1 when not known); line: the
	// status line, null when there is none or the events go to the
	// terminal. Only a long run draws the line.
	Progress(Console &con, int64_t size, StatusLine *line);
	// Whether the line is drawn at all.
	bool drawing() const { return line != nullptr; }
	void tick(uint64_t bytes) override;
	// Erases the line when it is shown.
	void clear();

	void put(const char *s, size_t n) override;
	void flush() override { con.flush(); }
	void wait() override { con.wait(); }

private:
	Console &con;
	StatusLine *line;
	int64_t size;
	int64_t start;
	int64_t last = 0;
	bool shown = false;
};

}  // namespace kv
