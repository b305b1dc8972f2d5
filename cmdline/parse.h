// The command line: parameters into FilterSettings.
#pragma once
#include <cstdint>

#include "filter/settings.h"
#include "platform/console.h"

namespace kv {

// Reads a hexadecimal number as "%x" does: leading white space, a sign,
// a 0x prefix, then digits up to the first other character. A negative
// value is taken as its 32-bit two's complement, one too large for 32
// bits as 0xFFFFFFFF. False when there is no digit.
bool readhex(const char *s, uint32_t &v);

// Adds one parameter to fs: 0 when it was taken or ignored, non-zero
// after a fatal error, whose message it has written.
int doparm(FilterSettings &fs, const char *parm, Console &con);

// What the command-line pass decided: the run goes on, or it ends
// after the help alone, or after a fatal error (whose messages are
// written).
enum class Pass { run, help, fatal };

// Reads all parameters into fs.
Pass cmdpass(FilterSettings &fs, int argc, const char *const *argv, Console &con);

}  // namespace kv
