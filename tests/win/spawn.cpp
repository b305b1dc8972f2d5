// Starts a program with a command line given exactly, for the tests.
//   spawn LINE      runs the command line LINE (its first word names the
//                   program), \uXXXX in it being that UTF-16 unit; the
//                   standard handles are passed on; the status is the
//                   program's
//   spawn -argv...  writes the parameters main was given, one a line,
//                   each between < and >
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

int main(int argc, char **argv)
{
	if (argc >= 2 && strcmp(argv[1], "-argv") == 0) {
		for (int i = 2; i < argc; i++)
			printf("<%s>\n", argv[i]);
		return 0;
	}
	int n = 0;
	wchar_t **wv = CommandLineToArgvW(GetCommandLineW(), &n);
	if (!wv || n != 2) {
		fprintf(stderr, "usage: spawn LINE | spawn -argv PARAMETERS\n");
		return 2;
	}
	std::wstring line;
	for (const wchar_t *s = wv[1]; *s; s++) {
		unsigned v;
		if (s[0] == L'\\' && s[1] == L'u' && swscanf(s + 2, L"%4x", &v) == 1) {
			line += static_cast<wchar_t>(v);
			s += 5;
		} else {
			line += *s;
		}
	}
	STARTUPINFOW si{};
	si.cb = sizeof si;
	si.dwFlags = STARTF_USESTDHANDLES;
	si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
	si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
	si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
	PROCESS_INFORMATION pi;
	if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
		return 127;
	WaitForSingleObject(pi.hProcess, INFINITE);
	DWORD st = 1;
	GetExitCodeProcess(pi.hProcess, &st);
	return static_cast<int>(st);
}
