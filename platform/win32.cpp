// The platform layer on Windows. Files are opened in binary mode, since
// the text-mode translation is our own and the runtime's would end the
// input at any Ctrl-Z; deny-write opens are the runtime's share modes:
// every file is opened with _SH_DENYWR, so a second open of it for
// writing fails while it is open, here or in another process.
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "platform/native.h"
#include "platform/sys.h"

namespace kv {

namespace {

// Standard input, output and error carry bytes as they are.
struct BinaryStdio {
	BinaryStdio()
	{
		_setmode(0, _O_BINARY);
		_setmode(1, _O_BINARY);
		_setmode(2, _O_BINARY);
	}
} binarystdio;

}  // namespace

File::File(int f, bool own) : fd(f), owned(own) {}

File::~File() { close(); }

void File::close()
{
	if (fd >= 0 && owned)
		_close(fd);
	fd = -1;
}

long File::read(char *buf, size_t n)
{
	unsigned k = n > 0x40000000u ? 0x40000000u : static_cast<unsigned>(n);
	return _read(fd, buf, k);
}

bool File::write(const char *buf, size_t n)
{
	while (n > 0) {
		unsigned k = n > 0x40000000u ? 0x40000000u : static_cast<unsigned>(n);
		int r = _write(fd, buf, k);
		if (r <= 0)
			return false;
		buf += r;
		n -= static_cast<size_t>(r);
	}
	return true;
}

// A console, not any character device (_isatty is true for NUL too).
static bool isconsole(int fd)
{
	DWORD mode;
	HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
	return fd >= 0 && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

bool File::terminal() const { return isconsole(fd); }

int64_t File::size() const
{
	struct _stati64 st;
	if (fd < 0 || _fstati64(fd, &st) != 0 || !(st.st_mode & _S_IFREG))
		return -1;
	return static_cast<int64_t>(st.st_size);
}

int nativeopen(const char *name, bool write)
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
	return fd;
}

bool nativeempty(int fd)
{
	struct _stati64 st;
	return _fstati64(fd, &st) == 0 && (!(st.st_mode & _S_IFREG) || _chsize_s(fd, 0) == 0);
}

void nativeclose(int fd) { _close(fd); }

namespace {

// A file in the temporary directory, removed when it is closed.
class TempScratch : public Scratch {
public:
	~TempScratch() override
	{
		if (fd >= 0)
			_close(fd);
	}
	bool write(const char *buf, size_t n) override
	{
		if (fd < 0 && !open())
			return false;
		return File(fd, false).write(buf, n);
	}
	bool rewind() override { return fd < 0 || _lseeki64(fd, 0, SEEK_SET) == 0; }
	long read(char *buf, size_t n) override { return fd < 0 ? 0 : File(fd, false).read(buf, n); }
	bool clear() override
	{
		return fd < 0 || (_chsize_s(fd, 0) == 0 && _lseeki64(fd, 0, SEEK_SET) == 0);
	}

private:
	bool open()
	{
		char dir[MAX_PATH + 1], path[MAX_PATH + 1];
		DWORD k = GetTempPathA(sizeof dir, dir);
		if (k == 0 || k > MAX_PATH || GetTempFileNameA(dir, "kvl", 0, path) == 0)
			return false;
		return _sopen_s(&fd, path, _O_RDWR | _O_CREAT | _O_TRUNC | _O_BINARY | _O_TEMPORARY,
		                _SH_DENYRW, _S_IREAD | _S_IWRITE) == 0;
	}
	int fd = -1;
};

}  // namespace

std::unique_ptr<Scratch> temp_scratch() { return std::make_unique<TempScratch>(); }

bool err_terminal() { return isconsole(2); }

int64_t now_ms() { return static_cast<int64_t>(GetTickCount64()); }

}  // namespace kv
