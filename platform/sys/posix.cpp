// The calls of native.h on POSIX systems. Deny-write opens are flock(2)
// locks: shared for reading, exclusive for writing, taken on every open
// of a regular file, so a second open of the same file for writing fails
// in this process and in any other that locks the file.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sys/native.h"

namespace kv::native {

// Offsets and sizes of files past 2 GiB on every processor: the build
// asks for 64-bit file offsets where the system's default is 32 bits.
static_assert(sizeof(off_t) == 8, "build with _FILE_OFFSET_BITS=64");

// Makes a call again while a signal interrupts it; what it returned last.
template <class F> static int intr(F call)
{
	int r;
	do
		r = call();
	while (r < 0 && errno == EINTR);
	return r;
}

int startup()
{
	// The lowest free descriptor is taken: opening the null device until
	// one above 2 comes fills exactly the standard ones that are closed.
	int closed = 0;
	for (;;) {
		int fd = intr([] { return ::open("/dev/null", O_RDWR); });
		if (fd > 2)
			::close(fd);
		if (fd < 0 || fd > 2)
			break;
		closed |= 1 << fd;
	}
	signal(SIGPIPE, SIG_IGN);
	signal(SIGXFSZ, SIG_IGN);
	return closed;
}

// Names and strings are bytes here, taken as they come.
std::vector<std::string> arguments(int argc, const char *const *argv)
{
	return std::vector<std::string>(argv, argv + argc);
}

size_t textchars(const char *, size_t n) { return n; }

bool tracebytes(const char *s, size_t n, char *out, size_t cap, size_t &outn)
{
	memcpy(out, s, n < cap ? n : cap);
	outn = n;
	return true;
}

void message(const char *s, size_t n)
{
	while (n > 0) {
		long r = write(2, s, n);
		if (r <= 0)
			return;
		s += r;
		n -= static_cast<size_t>(r);
	}
}

bool endsinput(const char *, size_t) { return false; }

// Waits until fd is ready for what would have blocked; false on error.
static bool await(int fd, short what)
{
	struct pollfd p = {fd, what, 0};
	for (;;) {
		int r = poll(&p, 1, -1);
		if (r > 0)
			return true;
		if (r < 0 && errno != EINTR)
			return false;
	}
}

// Whether a failed call is worth another try.
static bool again(int fd, short what)
{
	if (errno == EINTR)
		return true;
	return (errno == EAGAIN || errno == EWOULDBLOCK) && await(fd, what);
}

// Makes a transfer, and again while its failure is worth another try.
template <class F> static long transfer(int fd, short what, F call)
{
	for (;;) {
		ssize_t r = call();
		if (r >= 0 || !again(fd, what))
			return static_cast<long>(r);
	}
}

long read(int fd, char *buf, size_t n)
{
	return transfer(fd, POLLIN, [&] { return ::read(fd, buf, n); });
}

long write(int fd, const char *buf, size_t n)
{
	return transfer(fd, POLLOUT, [&] { return ::write(fd, buf, n); });
}

long readat(int fd, char *buf, size_t n, uint64_t off)
{
	return transfer(fd, POLLIN, [&] { return ::pread(fd, buf, n, static_cast<off_t>(off)); });
}

long writeat(int fd, const char *buf, size_t n, uint64_t off)
{
	return transfer(fd, POLLOUT, [&] { return ::pwrite(fd, buf, n, static_cast<off_t>(off)); });
}

bool close(int fd)
{
	// The descriptor is released even when close fails, so it is never
	// retried. Only errors that say written data was lost count.
	if (::close(fd) == 0)
		return true;
	return errno != EIO && errno != ENOSPC && errno != EDQUOT;
}

// Takes the lock that keeps other writers out; false when another holds
// it or the descriptor is unusable. A file system without locks is used
// without one.
static bool lock(int fd, bool write)
{
	if (intr([&] { return flock(fd, (write ? LOCK_EX : LOCK_SH) | LOCK_NB); }) == 0)
		return true;
	return errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOTSUP || errno == ENOSYS;
}

static FileId idof(const struct stat &st)
{
	FileId id;
	id.dev = static_cast<uint64_t>(st.st_dev);
	id.ino = static_cast<uint64_t>(st.st_ino);
	id.known = true;
	return id;
}

static FileInfo infoof(const struct stat &st)
{
	FileInfo inf;
	inf.id = idof(st);
	inf.regular = S_ISREG(st.st_mode);
	inf.pipe = S_ISFIFO(st.st_mode);
	inf.size = static_cast<int64_t>(st.st_size);
	return inf;
}

int open(const char *name, bool write, bool nowait, FileInfo &inf)
{
	int flags = (write ? O_WRONLY | O_CREAT : O_RDONLY) | O_CLOEXEC | (nowait ? O_NONBLOCK : 0);
	int fd = intr([&] { return ::open(name, flags, 0666); });
	if (fd < 0)
		return -1;
	struct stat st;
	if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && !lock(fd, write))) {
		::close(fd);
		return -1;
	}
	inf = infoof(st);
	return fd;
}

FileInfo info(int fd)
{
	struct stat st;
	return fstat(fd, &st) == 0 ? infoof(st) : FileInfo{};
}

// Empties the file unless it holds nothing now, as a file nobody wrote
// to since it was made; where its end cannot be told, it is emptied all
// the same. The next write is at its start.
bool empty(int fd)
{
	if (lseek(fd, 0, SEEK_END) == 0)
		return true;
	return intr([fd] { return ftruncate(fd, 0); }) == 0 && lseek(fd, 0, SEEK_SET) == 0;
}

FileId nameid(const char *name)
{
	struct stat st;
	return stat(name, &st) == 0 ? idof(st) : FileId{};
}

bool terminal(int fd) { return isatty(fd) != 0; }

bool statusable() { return isatty(2) != 0; }

// The cursor is saved where the line begins the first time, then each
// time restored and the rest of the line cleared.
static bool saved = false;

void status(const char *s, size_t n)
{
	if (saved)
		message("\0338\033[K", 5);
	else
		message("\0337", 2);
	saved = true;
	message(s, n);
}

void unstatus()
{
	if (saved)
		message("\0338\033[K", 5);
	saved = false;
}

// Makes a file of a new name in dir, readable and writable by this user
// alone, and takes the name away at once; -1 on failure.
static int tempin(const char *dir)
{
	char name[4096];
	int n = snprintf(name, sizeof name, "%s/kvl-XXXXXX", dir);
	if (n < 0 || static_cast<size_t>(n) >= sizeof name) {
		errno = ENAMETOOLONG;
		return -1;
	}
	int fd = intr([&] { return mkostemp(name, O_CLOEXEC); });
	if (fd >= 0)
		unlink(name);
	return fd;
}

int tempfile()
{
	// The user's TMPDIR, or /tmp when it is not set or no file can be
	// made there (it does not exist, or is not writable).
	const char *dir = getenv("TMPDIR");
	if (dir && *dir) {
		int fd = tempin(dir);
		if (fd >= 0)
			return fd;
	}
	return tempin("/tmp");
}

int cpus()
{
#ifdef CPU_COUNT
	cpu_set_t set;
	if (sched_getaffinity(0, sizeof set, &set) == 0)
		return CPU_COUNT(&set);
#endif
	long n = sysconf(_SC_NPROCESSORS_ONLN);
	return n > 0 ? static_cast<int>(n) : 1;
}

}  // namespace kv::native
