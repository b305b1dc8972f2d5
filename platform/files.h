// Files of the system the command runs on.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "platform/fileid.h"
#include "platform/stream.h"

namespace kv {

class File : public ByteSource, public ByteSink {
public:
	explicit File(int fd, bool owned = true, FileInfo info = {});
	~File() override;
	File(const File &) = delete;
	File &operator=(const File &) = delete;

	long read(char *buf, size_t n) override;
	bool write(const char *buf, size_t n) override;
	int error() const override { return code; }
	// Closes an owned descriptor; false when written data may be lost.
	bool close();
	// Empties a regular file, whatever its size at the open: another
	// program may have written to it since. False on failure.
	bool empty();
	bool terminal() const;
	// Whether this is the pipe or terminal that standard input reads,
	// whose bytes one reader takes from the other; a file or device
	// opened by a name has a read position of its own.
	bool sharesstdin() const;
	FileId id() const { return inf.id; }
	// Size of a regular file when it was opened, else -1.
	int64_t size() const { return inf.regular ? inf.size : -1; }

private:
	int fd;
	bool owned;
	FileInfo inf;
	int code = 0;
};

// Readies the process: standard descriptors, broken pipes, the file
// size limit.
void startup();

// Whether a failure's code says that the reader of a pipe went away.
bool brokenpipe(int code);

// Opens an existing file for reading; null when it cannot be opened, is
// a directory, or is open for writing elsewhere. While it is open, no
// other open of it for writing succeeds.
std::unique_ptr<File> open_input(const char *name);

// Opens a file for writing, created when missing but not emptied (that
// is File::empty, once the run begins); null when that fails or when it
// is one of the files in avoid, under whatever name. nowait: a pipe
// without a reader fails rather than waits. While it is open, no other
// open of it succeeds.
std::unique_ptr<File> open_output(const char *name, std::initializer_list<FileId> avoid,
                                  bool nowait = false);

// Standard output as a file; one that fails every write when the
// process began with it closed (no output can reach it).
std::unique_ptr<File> std_output();

// A temporary file, created on its first write.
std::unique_ptr<Spill> temp_spill();

}  // namespace kv
