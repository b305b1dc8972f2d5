// The platform layer on POSIX systems. Deny-write opens are flock(2)
// locks: shared for reading, exclusive for writing, taken on every open
// of a regular file, so a second open of the same file for writing fails
// in this process and in any other that opens it through this layer.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/native.h"
#include "platform/sys.h"

namespace kv {

File::File(int f, bool own) : fd(f), owned(own) {}

File::~File() { close(); }

void File::close()
{
	if (fd >= 0 && owned)
		::close(fd);
	fd = -1;
}

long File::read(char *buf, size_t n)
{
	for (;;) {
		ssize_t r = ::read(fd, buf, n);
		if (r >= 0 || errno != EINTR)
			return static_cast<long>(r);
	}
}

bool File::write(const char *buf, size_t n)
{
	while (n > 0) {
		ssize_t r = ::write(fd, buf, n);
		if (r < 0) {
			if (errno == EINTR)
				continue;
			return false;
		}
		buf += r;
		n -= static_cast<size_t>(r);
	}
	return true;
}

bool File::terminal() const { return fd >= 0 && isatty(fd); }

int64_t File::size() const
{
	struct stat st;
	if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
		return -1;
	return static_cast<int64_t>(st.st_size);
}

int nativeopen(const char *name, bool write)
{
	int fd = ::open(name, (write ? O_WRONLY | O_CREAT : O_RDONLY) | O_CLOEXEC, 0666);
	if (fd < 0)
		return -1;
	struct stat st;
	if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
		::close(fd);
		return -1;
	}
	if (S_ISREG(st.st_mode)) {
		int r;
		do
			r = flock(fd, (write ? LOCK_EX : LOCK_SH) | LOCK_NB);
		while (r != 0 && errno == EINTR);
		if (r != 0) {
			::close(fd);
			return -1;
		}
	}
	return fd;
}

bool nativeempty(int fd)
{
	struct stat st;
	return fstat(fd, &st) == 0 && (!S_ISREG(st.st_mode) || ftruncate(fd, 0) == 0);
}

void nativeclose(int fd) { ::close(fd); }

namespace {

class TempScratch : public Scratch {
public:
	~TempScratch() override
	{
		if (fp)
			fclose(fp);
	}
	bool write(const char *buf, size_t n) override
	{
		if (!fp && !(fp = tmpfile()))
			return false;
		return File(fileno(fp), false).write(buf, n);
	}
	bool rewind() override
	{
		return !fp || lseek(fileno(fp), 0, SEEK_SET) == 0;
	}
	long read(char *buf, size_t n) override
	{
		return fp ? File(fileno(fp), false).read(buf, n) : 0;
	}
	bool clear() override
	{
		return !fp || (ftruncate(fileno(fp), 0) == 0 &&
		               lseek(fileno(fp), 0, SEEK_SET) == 0);
	}

private:
	FILE *fp = nullptr;
};

}  // namespace

std::unique_ptr<Scratch> temp_scratch() { return std::make_unique<TempScratch>(); }

bool err_terminal() { return isatty(2); }

int64_t now_ms()
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace kv
