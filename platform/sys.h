// Files and console of the system the command runs on.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/console.h"
#include "platform/stream.h"

namespace kv {

class File : public ByteSource, public ByteSink {
public:
	explicit File(int fd, bool owned = true);
	~File() override;
	File(const File &) = delete;
	File &operator=(const File &) = delete;

	long read(char *buf, size_t n) override;
	bool write(const char *buf, size_t n) override;
	void close();
	bool terminal() const;
	// Size of a regular file, else -1.
	int64_t size() const;

private:
	int fd;
	bool owned;
};

// Opens an existing file for reading; null when it cannot be opened, is
// a directory, or is open for writing elsewhere. While it is open, no
// other open of it for writing succeeds.
std::unique_ptr<File> open_input(const char *name);

// Creates a file for writing, or empties an existing one; null when that
// fails. A file that is open elsewhere (the input, say) is refused and
// left as it is. While it is open, no other open of it succeeds.
std::unique_ptr<File> create_output(const char *name);

// Standard output as a file.
std::unique_ptr<File> std_output();

// A temporary file, created on its first write.
std::unique_ptr<Scratch> temp_scratch();

// The process's console: standard error and standard input.
Console &console();

// Whether standard error is a terminal.
bool err_terminal();

// A clock for measuring runs, in milliseconds.
int64_t now_ms();

}  // namespace kv
