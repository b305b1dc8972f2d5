// The console: messages on standard error and waits on standard input.
#pragma once
#include <cstddef>

namespace kv {

class Console {
public:
	virtual ~Console() = default;
	// Writes message text as it is.
	virtual void put(const char *s, size_t n) = 0;
	virtual void flush() = 0;
	// Waits for Enter: reads one line of at most 9 characters, leaving
	// the rest of a longer line for the next wait. Returns at once after
	// the end of standard input.
	virtual void wait() = 0;
};

// The process's console: standard error and standard input.
Console &console();

// ": " and the system's text for a failure's code, to follow a message's
// "failed to write" or "failed to read"; empty when the code is 0.
const char *because(int code);

// Writes a formatted message.
void say(Console &con, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

}  // namespace kv
