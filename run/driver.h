// The run: parameters, files, the settings report, the wait for Enter,
// event processing and the count.
#pragma once

namespace kv {

// Runs the command; returns its exit status.
int run(int argc, const char *const *argv);

}  // namespace kv
