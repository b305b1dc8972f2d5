// The calls of native.h on Windows. Files are opened in binary mode,
// since the text-mode translation is our own and the runtime's would end
// the input at any Ctrl-Z; deny-write opens are the runtime's share
// modes: every file is opened with _SH_DENYWR, so a second open of it
// for writing fails while it is open, here or in another process.
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/sys/native.h"

namespace kv::native {

int startup()
{
	// A standard handle that is missing gets the null device, so that
	// no file the run opens takes its place.
	int closed = 0;
	for (int fd = 0; fd <= 2; fd++) {
		if (_get_osfhandle(fd) >= 0)
			continue;
		closed |= 1 << fd;
		int n = _open("NUL", _O_RDWR | _O_BINARY);
		if (n >= 0 && n != fd) {
			_dup2(n, fd);
			_close(n);
		}
	}
	// Standard input, output and error carry bytes as they are.
	_setmode(0, _O_BINARY);
	_setmode(1, _O_BINARY);
	_setmode(2, _O_BINARY);
	// A console that can follow escape sequences is asked to.
	HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(2));
	DWORD mode;
	if (h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode))
		SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
	return closed;
}

int lasterror() { return errno; }

int badfile() { return EBADF; }

const char *describe(int code) { return strerror(code); }

static unsigned clip(size_t n) { return n > 0x40000000u ? 0x40000000u : static_cast<unsigned>(n); }

long read(int fd, char *buf, size_t n) { return _read(fd, buf, clip(n)); }

long write(int fd, const char *buf, size_t n)
{
	int r = _write(fd, buf, clip(n));
	return r > 0 ? r : -1;
}

static bool seek(int fd, uint64_t off)
{
	return _lseeki64(fd, static_cast<__int64>(off), SEEK_SET) == static_cast<__int64>(off);
}

long readat(int fd, char *buf, size_t n, uint64_t off) { return seek(fd, off) ? read(fd, buf, n) : -1; }

long writeat(int fd, const char *buf, size_t n, uint64_t off)
{
	return seek(fd, off) ? write(fd, buf, n) : -1;
}

bool close(int fd) { return _close(fd) == 0 || (errno != EIO && errno != ENOSPC); }

static FileId idof(HANDLE h)
{
	BY_HANDLE_FILE_INFORMATION fi;
	FileId id;
	if (h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h, &fi))
		return id;
	id.dev = fi.dwVolumeSerialNumber;
	id.ino = (static_cast<uint64_t>(fi.nFileIndexHigh) << 32) | fi.nFileIndexLow;
	id.known = true;
	return id;
}

FileInfo info(int fd)
{
	FileInfo inf;
	struct _stati64 st;
	if (_fstati64(fd, &st) != 0)
		return inf;
	inf.id = idof(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
	inf.regular = (st.st_mode & _S_IFREG) != 0;
	inf.size = static_cast<int64_t>(st.st_size);
	return inf;
}

int open(const char *name, bool write, bool, FileInfo &inf)
{
	int fd = -1;
	int flags = (write ? _O_WRONLY | _O_CREAT : _O_RDONLY) | _O_BINARY | _O_NOINHERIT;
	if (_sopen_s(&fd, name, flags, _SH_DENYWR, _S_IREAD | _S_IWRITE) != 0)
		return -1;
	struct _stati64 st;
	if (_fstati64(fd, &st) != 0 || (st.st_mode & _S_IFDIR)) {
		_close(fd);
		return -1;
	}
	inf = info(fd);
	return fd;
}

bool empty(int fd) { return _chsize_s(fd, 0) == 0; }

FileId nameid(const char *name)
{
	// No access asked: this open conflicts with no share mode.
	HANDLE h = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
	                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
	FileId r = idof(h);
	if (h != INVALID_HANDLE_VALUE)
		CloseHandle(h);
	return r;
}

// A console, not any character device (_isatty is true for NUL too).
bool terminal(int fd)
{
	DWORD mode;
	HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
	return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

// A file in the temporary directory, removed when it is closed.
int tempfile()
{
	char dir[MAX_PATH + 1], path[MAX_PATH + 1];
	DWORD k = GetTempPathA(sizeof dir, dir);
	if (k == 0 || k > MAX_PATH || GetTempFileNameA(dir, "kvl", 0, path) == 0)
		return -1;
	int fd = -1;
	if (_sopen_s(&fd, path, _O_RDWR | _O_CREAT | _O_TRUNC | _O_BINARY | _O_TEMPORARY, _SH_DENYRW,
	             _S_IREAD | _S_IWRITE) != 0)
		return -1;
	return fd;
}

bool escapes(int fd)
{
	DWORD mode;
	HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
	return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) &&
	       (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

int64_t now_ms() { return static_cast<int64_t>(GetTickCount64()); }

int cpus()
{
	SYSTEM_INFO si;
	GetSystemInfo(&si);
	return si.dwNumberOfProcessors > 0 ? static_cast<int>(si.dwNumberOfProcessors) : 1;
}

}  // namespace kv::native
