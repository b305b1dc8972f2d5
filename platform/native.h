// What each system's layer provides for the opens that both share.
#pragma once

namespace kv {

// Opens name for reading, or for writing (created when missing, not
// emptied), so that no other open of it for writing succeeds while it
// is open; refuses a directory and a file that such an open holds.
// Returns a descriptor, or -1.
int nativeopen(const char *name, bool write);
// Empties the file when it is a regular one; false on failure.
bool nativeempty(int fd);
void nativeclose(int fd);

}  // namespace kv
