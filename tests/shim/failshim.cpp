// A preload library that makes one system call fail, for the end-to-end
// failure cases. Set by the environment:
//   KV_FAIL=CALL:N:ERR[:PART]  the Nth call of CALL (read, write, pread,
//       pwrite, open, close, flock, ftruncate) whose file's path holds
//       PART fails with ERR (EIO, ENOSPC, EINTR, EAGAIN, ENOLCK); N=0:
//       every such call. close is made first, as the kernel releases the
//       descriptor even when it fails.
//   KV_NONBLOCK=FD  FD is made non-blocking when the program starts.
//   KV_HOLD=OFFSET:PART  a read (read, pread) of a file whose path holds
//       PART that would reach past byte OFFSET of it never returns, as on
//       a file system whose server holds a request.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Rule {
	char call[16] = "";
	long nth = -1;
	int err = 0;
	char part[256] = "";
	long seen = 0;
} rule;

struct Hold {
	long long at = -1;
	char part[256] = "";
} hold;

int errnum(const char *s)
{
	static const struct {
		const char *name;
		int val;
	} names[] = {{"EIO", EIO}, {"ENOSPC", ENOSPC}, {"EINTR", EINTR}, {"EAGAIN", EAGAIN},
	             {"ENOLCK", ENOLCK}};
	for (auto &n : names)
		if (strcmp(s, n.name) == 0)
			return n.val;
	return atoi(s);
}

__attribute__((constructor)) void setup()
{
	if (const char *nb = getenv("KV_NONBLOCK")) {
		int fd = atoi(nb);
		fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
	}
	if (const char *h = getenv("KV_HOLD"))
		sscanf(h, "%lld:%255s", &hold.at, hold.part);
	const char *f = getenv("KV_FAIL");
	char err[32] = "";
	if (f && sscanf(f, "%15[^:]:%ld:%31[^:]:%255s", rule.call, &rule.nth, err, rule.part) >= 3)
		rule.err = errnum(err);
}

// Whether this call is the one to fail.
bool hit(const char *call, const char *path)
{
	if (rule.nth < 0 || strcmp(call, rule.call) != 0 || !strstr(path, rule.part))
		return false;
	++rule.seen;
	return rule.nth == 0 || rule.seen == rule.nth;
}

void pathof(int fd, char (&path)[512])
{
	char link[64];
	snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
	ssize_t n = readlink(link, path, sizeof path - 1);
	path[n > 0 ? n : 0] = '\0';
}

bool hitfd(const char *call, int fd)
{
	if (rule.nth < 0 || strcmp(call, rule.call) != 0)
		return false;
	char path[512];
	pathof(fd, path);
	return hit(call, path);
}

// Holds a read of n bytes at offset off of fd for ever when it reaches
// past the byte held.
void held(int fd, long long off, size_t n)
{
	if (hold.at < 0 || off < 0 || off + static_cast<long long>(n) <= hold.at)
		return;
	char path[512];
	pathof(fd, path);
	if (strstr(path, hold.part))
		for (;;)
			pause();
}

template <class F> F real(const char *name) { return reinterpret_cast<F>(dlsym(RTLD_NEXT, name)); }

}  // namespace

#define FAIL(call, fd)                \
	if (hitfd(call, fd)) {        \
		errno = rule.err;     \
		return -1;            \
	}

extern "C" {

ssize_t read(int fd, void *b, size_t n)
{
	FAIL("read", fd);
	held(fd, lseek(fd, 0, SEEK_CUR), n);
	return real<ssize_t (*)(int, void *, size_t)>("read")(fd, b, n);
}

ssize_t write(int fd, const void *b, size_t n)
{
	FAIL("write", fd);
	return real<ssize_t (*)(int, const void *, size_t)>("write")(fd, b, n);
}

ssize_t pread(int fd, void *b, size_t n, off_t o)
{
	FAIL("pread", fd);
	held(fd, o, n);
	return real<ssize_t (*)(int, void *, size_t, off_t)>("pread")(fd, b, n, o);
}

ssize_t pwrite(int fd, const void *b, size_t n, off_t o)
{
	FAIL("pwrite", fd);
	return real<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite")(fd, b, n, o);
}

int flock(int fd, int op)
{
	FAIL("flock", fd);
	return real<int (*)(int, int)>("flock")(fd, op);
}

int ftruncate(int fd, off_t len)
{
	FAIL("ftruncate", fd);
	return real<int (*)(int, off_t)>("ftruncate")(fd, len);
}

int close(int fd)
{
	bool h = hitfd("close", fd);
	int r = real<int (*)(int)>("close")(fd);
	if (h) {
		errno = rule.err;
		return -1;
	}
	return r;
}

int open(const char *path, int flags, ...)
{
	va_list ap;
	va_start(ap, flags);
	mode_t mode = static_cast<mode_t>(va_arg(ap, int));
	va_end(ap);
	if (hit("open", path)) {
		errno = rule.err;
		return -1;
	}
	return real<int (*)(const char *, int, ...)>("open")(path, flags, mode);
}

}  // extern "C"
