// The process's console: messages written to standard error at once,
// waits read from standard input in text mode, and the status line on
// standard error's terminal.
#include "platform/console.h"
#include "platform/files.h"
#include "platform/status.h"
#include "platform/sys/native.h"
#include "platform/textin.h"

namespace kv {

namespace {

class StdConsole : public Console {
public:
	StdConsole() : in(0, false), rd(in, 4096) {}
	void put(const char *s, size_t n) override { native::message(s, n); }
	void flush() override {}
	void wait() override
	{
		const char *p;
		size_t n;
		if (!ended && rd.piece(10, p, n))
			ended = native::endsinput(p, n);
	}

private:
	File in;
	TextReader rd;
	bool ended = false;  // standard input was ended by a line
};

class NativeStatus : public StatusLine {
public:
	void show(const char *s, size_t n) override { native::status(s, n); }
	void erase() override { native::unstatus(); }
};

}  // namespace

Console &console()
{
	static StdConsole con;
	return con;
}

StatusLine *status_line()
{
	static NativeStatus line;
	return native::statusable() ? &line : nullptr;
}

}  // namespace kv
