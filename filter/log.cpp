#include "filter/log.h"

namespace kv {

const char Log::name[] = "debug.dat";

// Writes n in decimal, then the bytes of tail as they are.
void Log::num(int64_t n, const char *tail, size_t tn)
{
	char b[32];
	char *e = b + sizeof b - tn;
	for (size_t i = 0; i < tn; i++)
		e[i] = tail[i];
	char *s = e;
	uint64_t u = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
	do
		*--s = static_cast<char>('0' + u % 10);
	while ((u /= 10) != 0);
	if (n < 0)
		*--s = '-';
	w->putraw(s, static_cast<size_t>(b + sizeof b - s));
}

void Log::emit(int64_t count)
{
	if (!w)
		return;
	w->putraw("prtevent: ", 10);
	num(count, "\r\n", 2);
	check();
}

void Log::finish()
{
	if (w && !w->flush())
		stop();
}

void Log::stop()
{
	say(con, "Processing log \"%s\" failed to write%s, log stopped.\n", name, because(w->error()));
	w = nullptr;
}

}  // namespace kv
