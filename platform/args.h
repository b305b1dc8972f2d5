// The command line's parameters and the text of names.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace kv {

// The command line's parameters (argv[0] the program), in the text the
// system's names are in: the bytes as given, or UTF-8 where the command
// line is Unicode.
std::vector<std::string> arguments(int argc, const char *const *argv);
// How many characters a name of n bytes has, as the system counts them.
size_t textchars(const char *s, size_t n);
// The bytes that the text of a parameter (n bytes) has in a trace, into
// out (cap bytes), their count in outn; false when one of its characters
// has none there.
bool tracebytes(const char *s, size_t n, char *out, size_t cap, size_t &outn);

}  // namespace kv
