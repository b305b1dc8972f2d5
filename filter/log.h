// The processing log: a record for every piece of line read and one for
// every event judged, as text. Its first failed write is told once, and
// the run goes on without it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/console.h"
#include "platform/textout.h"

namespace kv {

class Log {
public:
	// The file's name, in the current directory.
	static const char name[];

	// Writes to w, or nowhere when it is null; warnings go to con.
	Log(TextWriter *to, Console &msgs) : w(to), con(msgs) {}

	// "state: piece": the event's state when the piece was read, its n
	// characters from p, then its line feed when lf (CR LF or a line feed
	// at p[n]); a piece without one runs on into the next record.
	void line(int64_t state, const char *p, size_t n, bool lf)
	{
		if (!w)
			return;
		num(state, ": ", 2);
		if (lf && p[n] == '\r') {
			w->putraw(p, n + 2);
		} else {
			w->putraw(p, n);
			if (lf)
				w->putraw("\r\n", 2);
		}
		check();
	}
	// "prtevent: count": an event of count pieces judged.
	void emit(int64_t count);
	// Whether records are written (there is a log, and it has not failed).
	bool on() const { return w != nullptr; }
	// Writes out what is buffered, warning when that fails.
	void finish();

private:
	void num(int64_t n, const char *tail, size_t tn);
	void check()
	{
		if (w->failed())
			stop();
	}
	void stop();

	TextWriter *w;  // null once there is no log
	Console &con;
};

}  // namespace kv
