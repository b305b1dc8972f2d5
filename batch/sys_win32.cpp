// kelvar-batch's calls on Windows: CreateProcessW with a command line
// quoted as the runtime splits it, in the run's directory, and the wait
// for any of the runs. Names are UTF-16 throughout.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>

#include "batch/sys.h"

namespace kvb::sys {

namespace {

volatile LONG caught = 0;

BOOL WINAPI onctrl(DWORD what)
{
	if (what != CTRL_C_EVENT && what != CTRL_BREAK_EVENT)
		return FALSE;
	InterlockedExchange(&caught, 1);
	return TRUE;
}

// One parameter as CommandLineToArgvW and the C runtime read it back:
// in double quotes when it is empty or holds a blank or a quote, with
// the backslashes before a quote (and before the closing one) doubled.
void quote(std::wstring &cmd, const std::wstring &a)
{
	if (!a.empty() && a.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
		cmd += a;
		return;
	}
	cmd += L'"';
	for (size_t i = 0;; i++) {
		size_t bs = 0;
		while (i < a.size() && a[i] == L'\\') {
			i++;
			bs++;
		}
		if (i == a.size()) {
			cmd.append(bs * 2, L'\\');
			break;
		}
		if (a[i] == L'"') {
			cmd.append(bs * 2 + 1, L'\\');
		} else {
			cmd.append(bs, L'\\');
		}
		cmd += a[i];
	}
	cmd += L'"';
}

std::string why(DWORD code)
{
	wchar_t *msg = nullptr;
	DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
	                             FORMAT_MESSAGE_IGNORE_INSERTS,
	                         nullptr, code, 0, reinterpret_cast<wchar_t *>(&msg), 0, nullptr);
	std::wstring w = n && msg ? std::wstring(msg, n) : L"error " + std::to_wstring(code);
	if (msg)
		LocalFree(msg);
	while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L'.'))
		w.pop_back();
	return text(w);
}

bool isfile(const fs::path &p)
{
	DWORD a = GetFileAttributesW(p.c_str());
	return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::vector<native> arguments(int, char **)
{
	int n = 0;
	LPWSTR *wv = CommandLineToArgvW(GetCommandLineW(), &n);
	std::vector<native> args;
	for (int i = 1; wv && i < n; i++)
		args.emplace_back(wv[i]);
	if (wv)
		LocalFree(wv);
	return args;
}

std::string text(const native &w)
{
	int n = static_cast<int>(w.size());
	int k = n ? WideCharToMultiByte(CP_UTF8, 0, w.data(), n, nullptr, 0, nullptr, nullptr) : 0;
	std::string s(static_cast<size_t>(k), '\0');
	if (k > 0)
		WideCharToMultiByte(CP_UTF8, 0, w.data(), n, s.data(), k, nullptr, nullptr);
	return s;
}

native fromtext(std::string_view s)
{
	int n = static_cast<int>(s.size());
	int k = n ? MultiByteToWideChar(CP_UTF8, 0, s.data(), n, nullptr, 0) : 0;
	std::wstring w(static_cast<size_t>(k), L'\0');
	if (k > 0)
		MultiByteToWideChar(CP_UTF8, 0, s.data(), n, w.data(), k);
	return w;
}

void put(int fd, std::string_view s)
{
	HANDLE h = GetStdHandle(fd == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
	DWORD mode = 0, k = 0;
	if (GetConsoleMode(h, &mode)) {
		std::wstring w = fromtext(s);
		WriteConsoleW(h, w.data(), static_cast<DWORD>(w.size()), &k, nullptr);
		return;
	}
	while (!s.empty()) {
		if (!WriteFile(h, s.data(), static_cast<DWORD>(s.size()), &k, nullptr) || k == 0)
			return;
		s.remove_prefix(k);
	}
}

bool terminal()
{
	DWORD mode = 0;
	return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

int cpus()
{
	DWORD_PTR mine = 0, all = 0;
	int n = 0;
	if (GetProcessAffinityMask(GetCurrentProcess(), &mine, &all))
		for (; mine; mine &= mine - 1)
			n++;
	return n > 0 ? n : 1;
}

int maxjobs() { return MAXIMUM_WAIT_OBJECTS; }

fs::path kelvar()
{
	std::wstring self(32768, L'\0');
	DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
	if (n > 0 && n < self.size()) {
		self.resize(n);
		fs::path k = fs::path(self).parent_path() / L"kelvar.exe";
		if (isfile(k))
			return k;
	}
	return command(L"kelvar.exe");
}

fs::path command(const fs::path &p)
{
	if (p.native().find_first_of(L"\\/:") != std::wstring::npos) {
		std::error_code ec;
		return isfile(p) ? fs::absolute(p, ec) : fs::path();
	}
	std::wstring found(32768, L'\0');
	DWORD n = SearchPathW(nullptr, p.c_str(), L".exe", static_cast<DWORD>(found.size()),
	                      found.data(), nullptr);
	if (n == 0 || n >= found.size())
		return fs::path();
	found.resize(n);
	return found;
}

size_t chars(const native &s)
{
	size_t k = 0;
	for (wchar_t c : s)
		k += (c & 0xfc00) != 0xdc00;
	return k;
}

// A current directory has at most MAX_PATH characters, its closing
// backslash and NUL among them; a name, at most 255.
native fitname(const fs::path &outdir, const native &name, const native &suffix)
{
	std::error_code ec;
	size_t used = fs::absolute(outdir, ec).native().size() + 1 + suffix.size();
	size_t room = MAX_PATH - 2;
	room = used < room ? room - used : 0;
	if (room > 255 - suffix.size())
		room = 255 - suffix.size();
	if (room == 0 || name.size() <= room)
		return name + suffix;
	native cut = name.substr(0, room);
	if ((cut.back() & 0xfc00) == 0xd800)
		cut.pop_back();
	return cut + suffix;
}

void catchinterrupt() { SetConsoleCtrlHandler(onctrl, TRUE); }

bool interrupted() { return InterlockedCompareExchange(&caught, 0, 0) != 0; }

intptr_t start(const fs::path &prog, const std::vector<native> &args, const fs::path &dir,
               const fs::path &out, const fs::path &err, int slot, int slots, std::string &why_)
{
	// The three handles are the only ones made inheritable, and only
	// while this child is made: one child at a time is started.
	// A current directory holds at most MAX_PATH characters, its closing
	// backslash and NUL among them: a longer one cannot be the child's.
	std::error_code ec;
	if (fs::absolute(dir, ec).native().size() > MAX_PATH - 2) {
		why_ = "its directory's path is longer than a current directory may be";
		return 0;
	}
	SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
	DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
	DWORD code = 0;
	auto made = [&](const wchar_t *name, DWORD access, DWORD how) {
		HANDLE h = code ? INVALID_HANDLE_VALUE
		                : CreateFileW(name, access, share, &sa, how, 0, nullptr);
		if (h == INVALID_HANDLE_VALUE && !code)
			code = GetLastError();
		return h;
	};
	HANDLE in = made(L"NUL", GENERIC_READ, OPEN_EXISTING);
	HANDLE o = made(out.c_str(), GENERIC_WRITE, CREATE_NEW);
	HANDLE e = made(err.c_str(), GENERIC_WRITE, CREATE_NEW);
	intptr_t id = 0;
	if (in != INVALID_HANDLE_VALUE && o != INVALID_HANDLE_VALUE && e != INVALID_HANDLE_VALUE) {
		std::wstring cmd = L"\"" + prog.native() + L"\"";
		for (const native &a : args) {
			cmd += L' ';
			quote(cmd, a);
		}
		STARTUPINFOW si;
		ZeroMemory(&si, sizeof si);
		si.cb = sizeof si;
		si.dwFlags = STARTF_USESTDHANDLES;
		si.hStdInput = in;
		si.hStdOutput = o;
		si.hStdError = e;
		PROCESS_INFORMATION pi;
		// Started held, so that its processors are its slot's share of
		// this process's before it looks at them.
		if (CreateProcessW(prog.c_str(), cmd.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
		                   dir.c_str(), &si, &pi)) {
			DWORD_PTR all = 0, sys = 0, part = 0;
			if (GetProcessAffinityMask(GetCurrentProcess(), &all, &sys)) {
				int c = 0, seen = 0;
				for (DWORD_PTR m = all; m; m &= m - 1)
					c++;
				for (int i = 0; i < static_cast<int>(8 * sizeof all); i++)
					if ((all >> i & 1) && slotof(seen++, c, slots) == slot % c)
						part |= static_cast<DWORD_PTR>(1) << i;
				SetProcessAffinityMask(pi.hProcess, part);
			}
			ResumeThread(pi.hThread);
			CloseHandle(pi.hThread);
			id = reinterpret_cast<intptr_t>(pi.hProcess);
		} else {
			code = GetLastError();
		}
	}
	if (id == 0)
		why_ = why(code);
	for (HANDLE h : {in, o, e})
		if (h != INVALID_HANDLE_VALUE)
			CloseHandle(h);
	return id;
}

Ended wait(const std::vector<intptr_t> &running)
{
	Ended e;
	std::vector<HANDLE> hs;
	for (intptr_t id : running)
		hs.push_back(reinterpret_cast<HANDLE>(id));
	DWORD r = WaitForMultipleObjects(static_cast<DWORD>(hs.size()), hs.data(), FALSE, INFINITE);
	if (r < WAIT_OBJECT_0 || r >= WAIT_OBJECT_0 + hs.size())
		return e;
	HANDLE h = hs[r - WAIT_OBJECT_0];
	DWORD code = 1;
	GetExitCodeProcess(h, &code);
	CloseHandle(h);
	e.id = reinterpret_cast<intptr_t>(h);
	e.ok = code == 0;
	if (code < 0x10000) {
		e.status = std::to_string(code);
	} else {
		char b[16];
		snprintf(b, sizeof b, "0x%08lx", static_cast<unsigned long>(code));
		e.status = b;
	}
	return e;
}

// Every process of the console has its Ctrl-C already.
void interrupt(const std::vector<intptr_t> &) {}

}  // namespace kvb::sys
