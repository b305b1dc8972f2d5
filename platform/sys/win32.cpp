// The calls of native.h on Windows. Files are opened in binary mode,
// since the text-mode translation is our own and the runtime's would end
// the input at any Ctrl-Z; deny-write opens are the runtime's share
// modes: every file is opened with _SH_DENYWR, so a second open of it
// for writing fails while it is open, here or in another process.
//
// Names are Unicode: the command line is read in UTF-16, split by the C
// runtime's rules and handed on in WTF-8 (UTF-8 that keeps an unpaired
// surrogate), and every name goes back to the same UTF-16 for the wide
// calls, with the long-path prefix where it is long, so the file opened
// is always the one named. Strings to look for are the trace's bytes:
// the ANSI code page's, without best-fit replacements.
#if !defined(_WIN32_WINNT) || _WIN32_WINNT < 0x0602
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0602  // GetFileInformationByHandleEx's FileIdInfo
#endif
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/sys/native.h"

namespace kv::native {

// UTF-16 to WTF-8 and back: UTF-8, with an unpaired surrogate (legal in
// names) as the three bytes of its value, so that every name goes back
// to the system exactly as it came.
static std::string utf8(const wchar_t *w, size_t n)
{
	std::string s;
	for (size_t i = 0; i < n; i++) {
		uint32_t c = w[i];
		if (c >= 0xd800 && c < 0xdc00 && i + 1 < n && w[i + 1] >= 0xdc00 && w[i + 1] < 0xe000)
			c = 0x10000 + ((c - 0xd800) << 10) + (w[++i] - 0xdc00u);
		int k = c < 0x80 ? 0 : c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
		s += static_cast<char>(k ? ((0xff80 >> k) & 0xff) | (c >> (6 * k)) : c);
		while (k-- > 0)
			s += static_cast<char>(0x80 | ((c >> (6 * k)) & 0x3f));
	}
	return s;
}

static std::wstring wide(const char *s, size_t n)
{
	std::wstring w;
	for (size_t i = 0; i < n;) {
		uint32_t c = static_cast<unsigned char>(s[i++]);
		int k = c < 0xc0 ? 0 : c < 0xe0 ? 1 : c < 0xf0 ? 2 : 3;
		if (k > 0 && i + static_cast<size_t>(k) <= n) {
			c &= 0x3f >> k;
			while (k-- > 0)
				c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3f);
		}
		if (c >= 0x10000) {
			w += static_cast<wchar_t>(0xd800 + ((c - 0x10000) >> 10));
			c = 0xdc00 + (c & 0x3ff);
		}
		w += static_cast<wchar_t>(c);
	}
	return w;
}

// Whether a name is in the device namespace (\\.\pipe\x, \\?\...):
// no disk file, nothing to look at before it is opened.
static bool devicename(const wchar_t *w)
{
	auto sep = [](wchar_t c) { return c == L'\\' || c == L'/'; };
	return sep(w[0]) && sep(w[1]) && (w[2] == L'.' || w[2] == L'?') && sep(w[3]);
}

// A name for the wide calls: as given, or, when its full path is long,
// that path behind the prefix that lifts the length limit.
static std::wstring wpath(const char *name)
{
	std::wstring w = wide(name, strlen(name));
	if (w.empty() || devicename(w.c_str()))
		return w;
	DWORD k = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
	if (k == 0)
		return w;
	std::wstring full(k, L'\0');
	k = GetFullPathNameW(w.c_str(), k, full.data(), nullptr);
	full.resize(k);
	if (full.size() < MAX_PATH - 12)
		return w;
	if (full.compare(0, 2, L"\\\\") == 0)
		return L"\\\\?\\UNC\\" + full.substr(2);
	return L"\\\\?\\" + full;
}

// The ANSI code page's bytes of a text; false when a character has none.
static bool ansi(const std::wstring &w, std::string &out)
{
	if (w.empty()) {
		out.clear();
		return true;
	}
	UINT cp = GetACP();
	BOOL lost = FALSE;
	BOOL *lostp = cp == CP_UTF8 || cp == CP_UTF7 ? nullptr : &lost;
	DWORD flags = lostp ? WC_NO_BEST_FIT_CHARS : cp == CP_UTF8 ? WC_ERR_INVALID_CHARS : 0;
	int n = static_cast<int>(w.size());
	int k = WideCharToMultiByte(cp, flags, w.data(), n, nullptr, 0, nullptr, lostp);
	if (k <= 0 || lost)
		return false;
	out.assign(static_cast<size_t>(k), '\0');
	WideCharToMultiByte(cp, flags, w.data(), n, out.data(), k, nullptr, lostp);
	return !lost;
}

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
	return closed;
}

// A command line split as the C runtime splits it for main, argv[0]
// the program.
static std::vector<std::string> split(const char *s)
{
	// The program's name ends at the first blank outside quotes; it has
	// no escapes.
	std::vector<std::string> args(1);
	bool quoted = false;
	for (; *s && (quoted || (*s != ' ' && *s != '\t')); s++) {
		if (*s == '"')
			quoted = !quoted;
		else
			args[0] += *s;
	}
	// The parameters: 2n backslashes and a quote are n backslashes and
	// a quote that opens or closes, or, inside quotes, that is written
	// when another quote follows; 2n + 1 and a quote are n and a quote.
	for (;;) {
		while (*s == ' ' || *s == '\t')
			s++;
		if (!*s)
			return args;
		std::string a;
		quoted = false;
		while (*s && (quoted || (*s != ' ' && *s != '\t'))) {
			size_t k = strspn(s, "\\");
			if (s[k] != '"') {
				size_t m = k ? k : 1;
				a.append(s, m);
				s += m;
				continue;
			}
			a.append(k / 2, '\\');
			s += k;
			if (k % 2 == 1 || (quoted && s[1] == '"')) {
				a += '"';
				s += k % 2 == 1 ? 1 : 2;
			} else {
				quoted = !quoted;
				s++;
			}
		}
		args.push_back(a);
	}
}

std::vector<std::string> arguments(int, const char *const *)
{
	const wchar_t *w = GetCommandLineW();
	return split(utf8(w, wcslen(w)).c_str());
}

size_t textchars(const char *s, size_t n)
{
	size_t k = 0;
	for (size_t i = 0; i < n; i++)
		k += (static_cast<unsigned char>(s[i]) & 0xc0) != 0x80;
	return k;
}

bool tracebytes(const char *s, size_t n, char *out, size_t cap, size_t &outn)
{
	std::string b;
	if (!ansi(wide(s, n), b))
		return false;
	memcpy(out, b.data(), b.size() < cap ? b.size() : cap);
	outn = b.size();
	return true;
}

static void put(HANDLE h, const char *s, size_t n)
{
	while (n > 0) {
		DWORD k = 0;
		if (!WriteFile(h, s, n > 0x10000 ? 0x10000 : static_cast<DWORD>(n), &k, nullptr) || k == 0)
			return;
		s += k;
		n -= k;
	}
}

void message(const char *s, size_t n)
{
	HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(2));
	if (h == INVALID_HANDLE_VALUE || n == 0)
		return;
	bool plain = true;
	for (size_t i = 0; i < n && plain; i++)
		plain = static_cast<unsigned char>(s[i]) < 0x80;
	if (terminal(2)) {
		// A console shows the characters themselves.
		std::wstring w = wide(s, n);
		DWORD k;
		WriteConsoleW(h, w.data(), static_cast<DWORD>(w.size()), &k, nullptr);
		return;
	}
	// Elsewhere, the ANSI code page's bytes, as a program of this system
	// writes them; a message with a character that code page has not is
	// written in UTF-8, whole, so that nothing is replaced.
	std::string b;
	if (!plain && ansi(wide(s, n), b))
		put(h, b.data(), b.size());
	else
		put(h, s, n);
}

bool endsinput(const char *s, size_t n) { return memchr(s, 0x1a, n) != nullptr; }

static unsigned clip(size_t n) { return n > 0x40000000u ? 0x40000000u : static_cast<unsigned>(n); }

static HANDLE handle(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// -1, with the runtime's code for the system's reason of the failure.
static long failed(DWORD e)
{
	errno = e == ERROR_DISK_FULL || e == ERROR_HANDLE_DISK_FULL ? ENOSPC
	        : e == ERROR_BROKEN_PIPE || e == ERROR_NO_DATA || e == ERROR_PIPE_NOT_CONNECTED ? EPIPE
	        : e == ERROR_INVALID_HANDLE   ? EBADF
	        : e == ERROR_ACCESS_DENIED    ? EACCES
	                                      : EIO;
	return -1;
}

// The system's own reads and writes, at the position of the handle or
// at off, so that a failure gives the system's reason; a write that
// takes nothing is a full disk, as the C runtime has it.
static OVERLAPPED at(uint64_t off)
{
	OVERLAPPED o{};
	o.Offset = static_cast<DWORD>(off);
	o.OffsetHigh = static_cast<DWORD>(off >> 32);
	return o;
}

static long get(int fd, char *buf, size_t n, OVERLAPPED *o)
{
	DWORD k = 0;
	if (ReadFile(handle(fd), buf, clip(n), &k, o))
		return static_cast<long>(k);
	// A pipe whose other end is gone, or has let it go, has ended, as
	// has a file read from its end on.
	DWORD e = GetLastError();
	return e == ERROR_BROKEN_PIPE || e == ERROR_PIPE_NOT_CONNECTED || e == ERROR_HANDLE_EOF
	           ? 0
	           : failed(e);
}

static long putat(int fd, const char *buf, size_t n, OVERLAPPED *o)
{
	DWORD k = 0;
	if (!WriteFile(handle(fd), buf, clip(n), &k, o))
		return failed(GetLastError());
	return k > 0 ? static_cast<long>(k) : failed(ERROR_DISK_FULL);
}

long read(int fd, char *buf, size_t n) { return get(fd, buf, n, nullptr); }

long write(int fd, const char *buf, size_t n) { return putat(fd, buf, n, nullptr); }

long readat(int fd, char *buf, size_t n, uint64_t off)
{
	OVERLAPPED o = at(off);
	return get(fd, buf, n, &o);
}

long writeat(int fd, const char *buf, size_t n, uint64_t off)
{
	OVERLAPPED o = at(off);
	return putat(fd, buf, n, &o);
}

bool close(int fd) { return _close(fd) == 0 || (errno != EIO && errno != ENOSPC); }

// A digest of n bytes, never 0 (unknown).
static uint64_t digest(const void *p, size_t n)
{
	uint64_t h = 0xcbf29ce484222325u;
	for (size_t i = 0; i < n; i++)
		h = (h ^ static_cast<const unsigned char *>(p)[i]) * 0x100000001b3u;
	return h | 1;
}

// The file id of 128 bits where the system has it (Windows 8 on, and
// Wine, whose inherited standard handles have no other), else the older
// one; every handle of a process takes the same way. Files on a volume
// without a serial (Wine's inherited handles and mounts outside its
// drives, some network and RAM drives) are told apart by their final
// paths and their times as well.
static FileId idof(HANDLE h)
{
	FileId id;
	if (h == INVALID_HANDLE_VALUE)
		return id;
	FILE_ID_INFO fid;
	BY_HANDLE_FILE_INFORMATION fi;
	if (GetFileInformationByHandleEx(h, FileIdInfo, &fid, sizeof fid)) {
		id.dev = fid.VolumeSerialNumber;
		memcpy(&id.ino, fid.FileId.Identifier, 8);
		memcpy(&id.ino2, fid.FileId.Identifier + 8, 8);
	} else if (GetFileInformationByHandle(h, &fi)) {
		id.dev = fi.dwVolumeSerialNumber;
		id.ino = (static_cast<uint64_t>(fi.nFileIndexHigh) << 32) | fi.nFileIndexLow;
	} else {
		return id;
	}
	id.known = true;
	id.kind = GetFileType(h);
	DWORD k = GetFinalPathNameByHandleW(h, nullptr, 0, 0);
	std::wstring path(k, L'\0');
	if (k > 0 && (k = GetFinalPathNameByHandleW(h, path.data(), k, 0)) > 0 && k < path.size())
		id.path = digest(path.data(), k * sizeof(wchar_t));
	FILE_BASIC_INFO bi;
	if (GetFileInformationByHandleEx(h, FileBasicInfo, &bi, sizeof bi)) {
		LARGE_INTEGER t[3] = {bi.CreationTime, bi.LastWriteTime, bi.ChangeTime};
		id.stamp = digest(t, sizeof t);
	}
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
	inf.pipe = (st.st_mode & _S_IFMT) == _S_IFIFO;
	inf.size = static_cast<int64_t>(st.st_size);
	return inf;
}

int open(const char *name, bool write, bool, FileInfo &inf)
{
	int fd = -1;
	int flags = (write ? _O_WRONLY | _O_CREAT : _O_RDONLY) | _O_BINARY | _O_NOINHERIT;
	if (_wsopen_s(&fd, wpath(name).c_str(), flags, _SH_DENYWR, _S_IREAD | _S_IWRITE) != 0)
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
	// A pipe's or device's name is not looked at: an open of a pipe,
	// even to look, would be a client to its server. The open handle is
	// judged instead.
	std::wstring w = wpath(name);
	if (devicename(w.c_str()) && w.compare(0, 4, L"\\\\?\\") != 0)
		return FileId{};
	// No access asked: this open conflicts with no share mode.
	HANDLE h = CreateFileW(w.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
	                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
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

// A file in the temporary directory, removed when it is closed, under a
// name of our own: the directory's name may be long or in any script.
int tempfile()
{
	DWORD k = GetTempPathW(0, nullptr);
	if (k == 0)
		return -1;
	std::wstring dir(k, L'\0');
	k = GetTempPathW(k, dir.data());
	if (k == 0 || k >= dir.size())
		return -1;
	std::string base = utf8(dir.data(), k);
	for (unsigned i = 0; i < 100; i++) {
		char tail[64];
		snprintf(tail, sizeof tail, "kvl%lx-%lx-%u.tmp", GetCurrentProcessId(),
		         static_cast<unsigned long>(GetTickCount64() & 0xffffffff), i);
		std::string name = base + tail;
		int fd = -1;
		if (_wsopen_s(&fd, wpath(name.c_str()).c_str(),
		              _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_TEMPORARY | _O_NOINHERIT,
		              _SH_DENYRW, _S_IREAD | _S_IWRITE) == 0)
			return fd;
		if (errno != EEXIST)
			return -1;
	}
	return -1;
}

// The status line through the console's own calls, which every console
// has (with or without escape processing, and under Wine): the place of
// the cursor is kept, the text written there, and the cells it took
// filled with blanks when it goes. The console's mode is never changed.
static HANDLE errcon()
{
	HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(2));
	CONSOLE_SCREEN_BUFFER_INFO ci;
	return h != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(h, &ci) ? h : nullptr;
}

static COORD home;        // where the status line begins
static DWORD drawn = 0;   // the cells it takes
static bool placed = false;

bool statusable() { return errcon() != nullptr; }

// Blanks over the cells of the line from the from-th to the to-th, the
// cursor back at its start.
static void blank(HANDLE h, DWORD from, DWORD to)
{
	DWORD k;
	if (to > from) {
		COORD at = home;
		CONSOLE_SCREEN_BUFFER_INFO ci;
		if (GetConsoleScreenBufferInfo(h, &ci) && ci.dwSize.X > 0) {
			DWORD cell = static_cast<DWORD>(home.Y) * static_cast<DWORD>(ci.dwSize.X) +
			             static_cast<DWORD>(home.X) + from;
			at.X = static_cast<SHORT>(cell % static_cast<DWORD>(ci.dwSize.X));
			at.Y = static_cast<SHORT>(cell / static_cast<DWORD>(ci.dwSize.X));
		}
		FillConsoleOutputCharacterW(h, L' ', to - from, at, &k);
	}
	SetConsoleCursorPosition(h, home);
}

void status(const char *s, size_t n)
{
	HANDLE h = errcon();
	if (!h)
		return;
	CONSOLE_SCREEN_BUFFER_INFO ci;
	if (!placed) {
		if (!GetConsoleScreenBufferInfo(h, &ci))
			return;
		home = ci.dwCursorPosition;
		placed = true;
		drawn = 0;
	}
	SetConsoleCursorPosition(h, home);
	std::wstring w = wide(s, n);
	DWORD k = 0;
	WriteConsoleW(h, w.data(), static_cast<DWORD>(w.size()), &k, nullptr);
	// What the line before took beyond this one is blanked.
	DWORD now = static_cast<DWORD>(w.size());
	blank(h, now, drawn);
	drawn = now;
}

void unstatus()
{
	HANDLE h = errcon();
	if (h && placed)
		blank(h, 0, drawn);
	placed = false;
	drawn = 0;
}

// The processors this process may run on, as its affinity mask has them.
int cpus()
{
	DWORD_PTR mine = 0, all = 0;
	int n = 0;
	if (GetProcessAffinityMask(GetCurrentProcess(), &mine, &all))
		for (; mine; mine &= mine - 1)
			n++;
	return n > 0 ? n : 1;
}

}  // namespace kv::native
