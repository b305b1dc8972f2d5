// The calls each system provides, and nothing else: the portable layer
// (files, console, parameters, relays) is built on these alone.
// One source per system implements all of them: posix.cpp, win32.cpp.
// A call that fails leaves the reason in errno, on every system.
//
// Transfers retry by themselves what is transient: an interrupted call,
// and a descriptor that would block (they wait until it is ready).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fileid.h"

namespace kv::native {

// Makes the process fit to run: standard descriptors that are not open
// are opened on the null device, so that no file the run opens takes
// their place; a write to a closed pipe, or past the file size limit,
// fails instead of killing. Returns the descriptors that were closed, as
// bits (1 << fd).
int startup();

// The parameters of the command line, as args.h's arguments() gives them.
std::vector<std::string> arguments(int argc, const char *const *argv);
// As args.h's textchars() and tracebytes().
size_t textchars(const char *s, size_t n);
bool tracebytes(const char *s, size_t n, char *out, size_t cap, size_t &outn);
// Writes a message to standard error: on a console as the characters
// it holds, elsewhere as bytes.
void message(const char *s, size_t n);

// Whether a line read at a wait for Enter ends standard input: on
// Windows a typed Ctrl-Z does, whether the console ends the input itself
// or hands the character over.
bool endsinput(const char *s, size_t n);

// Reads up to n bytes: the count, 0 at end of file, -1 on error.
long read(int fd, char *buf, size_t n);
// Writes some of n bytes (n > 0): the count, or -1 on error.
long write(int fd, const char *buf, size_t n);
// The same at a position in the file, for the temporary file.
long readat(int fd, char *buf, size_t n, uint64_t off);
long writeat(int fd, const char *buf, size_t n, uint64_t off);
// Closes fd; false when the close reports that written data was lost.
bool close(int fd);

// Opens name for reading (an existing file), or for writing (created
// when missing, never emptied here); nowait: without waiting for the
// reader of a pipe, failing when there is none. Refuses a directory.
// While the descriptor is open no other open of the file for writing
// succeeds, where the file system supports it. Returns -1 on failure.
int open(const char *name, bool write, bool nowait, FileInfo &inf);
// The same of a descriptor opened elsewhere; unknown on failure.
FileInfo info(int fd);
// Empties a regular file; false on failure.
bool empty(int fd);

// The identity of the file a name leads to; unknown when there is none.
FileId nameid(const char *name);
// Whether fd is an interactive console.
bool terminal(int fd);
// Whether standard error is a terminal on which a status line can be
// drawn in place and erased.
bool statusable();
// Shows a status line behind the cursor, in place of the one before.
void status(const char *s, size_t n);
// Erases the status line and puts the cursor back.
void unstatus();

// A temporary file that is gone once it is closed, in the user's
// temporary directory; -1 on failure.
int tempfile();

// The processors this process may run on.
int cpus();

}  // namespace kv::native
