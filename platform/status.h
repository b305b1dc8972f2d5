// The status line of a long run, drawn on the terminal of standard error.
#pragma once
#include <cstddef>

namespace kv {

// A line of status on the terminal of standard error, behind the cursor:
// drawn, redrawn in place and erased, leaving the screen and the
// terminal's settings as they were.
class StatusLine {
public:
	virtual ~StatusLine() = default;
	// Shows text (no line end) in place of what the line showed.
	virtual void show(const char *s, size_t n) = 0;
	// Erases the line and puts the cursor back where it was.
	virtual void erase() = 0;
};

// The status line of standard error; null when that is no terminal.
StatusLine *status_line();

}  // namespace kv
