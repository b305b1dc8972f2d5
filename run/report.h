// The settings report written before the wait for Enter.
#pragma once
#include "filter/settings.h"
#include "platform/console.h"

namespace kv {

// Writes which processes, major events and strings the run keeps or
// drops.
void report(Console &con, const FilterSettings &fs);

}  // namespace kv
