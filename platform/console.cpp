#include "platform/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace kv {

const char *because(int code)
{
	static char text[256];
	if (code == 0)
		return "";
	snprintf(text, sizeof text, ": %s", strerror(code));
	return text;
}

void say(Console &con, const char *fmt, ...)
{
	char small[1024];
	va_list ap;
	va_start(ap, fmt);
	int n = vsnprintf(small, sizeof small, fmt, ap);
	va_end(ap);
	if (n < 0)
		return;
	if (static_cast<size_t>(n) < sizeof small) {
		con.put(small, static_cast<size_t>(n));
		return;
	}
	// A long parameter in the message: format it once more, whole.
	std::unique_ptr<char[]> big(new char[static_cast<size_t>(n) + 1]);
	va_start(ap, fmt);
	vsnprintf(big.get(), static_cast<size_t>(n) + 1, fmt, ap);
	va_end(ap);
	con.put(big.get(), static_cast<size_t>(n));
}

}  // namespace kv
