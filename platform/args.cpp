// The command line's parameters and the text of names, on the calls of
// sys/native.h.
#include "platform/args.h"
#include "platform/sys/native.h"

namespace kv {

std::vector<std::string> arguments(int argc, const char *const *argv)
{
	return native::arguments(argc, argv);
}

size_t textchars(const char *s, size_t n) { return native::textchars(s, n); }

bool tracebytes(const char *s, size_t n, char *out, size_t cap, size_t &outn)
{
	return native::tracebytes(s, n, out, cap, outn);
}

}  // namespace kv
