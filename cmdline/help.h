// The help screens.
#pragma once
#include "platform/console.h"

namespace kv {

// Shows the three pages of help, each followed by a wait for Enter.
int prthelp(Console &con);

}  // namespace kv
