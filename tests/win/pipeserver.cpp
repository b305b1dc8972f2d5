// A named pipe server of one instance, for the tests: serves one client
// and keeps what it wrote.
//   pipeserver NAME OUT READY   serves \\.\pipe\NAME, writes the bytes
//                               read to OUT; READY is created once the
//                               pipe exists
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
	if (argc != 4) {
		fprintf(stderr, "usage: pipeserver NAME OUT READY\n");
		return 2;
	}
	std::string name = std::string("\\\\.\\pipe\\") + argv[1];
	HANDLE p = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
	                            65536, 65536, 0, nullptr);
	if (p == INVALID_HANDLE_VALUE)
		return 1;
	FILE *ready = fopen(argv[3], "wb");
	if (ready)
		fclose(ready);
	if (!ConnectNamedPipe(p, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED)
		return 1;
	FILE *out = fopen(argv[2], "wb");
	if (!out)
		return 1;
	char buf[65536];
	DWORD n;
	while (ReadFile(p, buf, sizeof buf, &n, nullptr) && n > 0)
		fwrite(buf, 1, n, out);
	fclose(out);
	return 0;
}
