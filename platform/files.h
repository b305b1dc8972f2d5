// Files and console of the system the command runs on.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/stream.h"

namespace kv {

// Which file a name or descriptor leads to: device and inode, or volume
// serial and file index. Two unknown identities are never the same.
struct FileId {
	uint64_t dev = 0;
	uint64_t ino = 0;
	uint64_t ino2 = 0;  // the rest of a file id of 128 bits
	bool known = false;
	// The volume could not be told (dev is 0): the file ids decide, on
	// the side of caution.
	bool anyvol = false;

	bool same(const FileId &o) const
	{
		return known && o.known && (dev == o.dev || anyvol || o.anyvol) && ino == o.ino &&
		       ino2 == o.ino2;
	}
};

// What is known of an open file, read once when it is opened.
struct FileInfo {
	FileId id;
	bool regular = false;
	int64_t size = -1;  // bytes of a regular file when it was opened
};

class File : public ByteSource, public ByteSink {
public:
	explicit File(int fd, bool owned = true, FileInfo info = {});
	~File() override;
	File(const File &) = delete;
	File &operator=(const File &) = delete;

	long read(char *buf, size_t n) override;
	bool write(const char *buf, size_t n) override;
	int error() const override { return code; }
	bool steady() const override { return inf.regular; }
	// Closes an owned descriptor; false when written data may be lost.
	bool close();
	// Empties a regular file that held bytes when it was opened; false
	// on failure.
	bool empty();
	bool terminal() const;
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

// The system's text for a failure's code ("No space left on device").
const char *describe(int code);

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

// The process's console: standard error and standard input.
Console &console();

// A line of status on the terminal of standard error, behind the cursor:
// drawn, redrawn in place and erased, leaving the screen and the
// terminal's settings as they were.
class StatusLine {
public:
	virtual ~StatusLine() = default;
	// Shows text (no line end) in place of what the line showed.
	virtual void show(const char *s, size_t n) = 0;
	// Erases the line and puts the cursor back where it was.
	virtual void erase() = 0;
};

// The status line of standard error; null when that is no terminal.
StatusLine *status_line();

// A clock for measuring runs, in milliseconds.
int64_t now_ms();

}  // namespace kv
