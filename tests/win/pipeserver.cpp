// A named pipe server of one instance, for the tests: serves one client
// and keeps what it wrote, or sends it a file.
//   pipeserver NAME OUT READY      serves \\.\pipe\NAME, writes the bytes
//                                  read to OUT; READY is created once the
//                                  pipe exists
//   pipeserver NAME IN READY END   sends the bytes of IN instead, then ends
//                                  the pipe: END is "disconnect" (flushed
//                                  and disconnected) or "close"
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char **argv)
{
	if (argc != 4 && argc != 5) {
		fprintf(stderr, "usage: pipeserver NAME OUT READY | pipeserver NAME IN READY disconnect|close\n");
		return 2;
	}
	bool send = argc == 5;
	std::string name = std::string("\\\\.\\pipe\\") + argv[1];
	HANDLE p = CreateNamedPipeA(name.c_str(), send ? PIPE_ACCESS_OUTBOUND : PIPE_ACCESS_INBOUND,
	                            PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr);
	if (p == INVALID_HANDLE_VALUE)
		return 1;
	FILE *ready = fopen(argv[3], "wb");
	if (ready)
		fclose(ready);
	if (!ConnectNamedPipe(p, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED)
		return 1;
	FILE *f = fopen(argv[2], send ? "rb" : "wb");
	if (!f)
		return 1;
	char buf[65536];
	DWORD n;
	size_t k;
	if (!send) {
		while (ReadFile(p, buf, sizeof buf, &n, nullptr) && n > 0)
			fwrite(buf, 1, n, f);
	} else {
		while ((k = fread(buf, 1, sizeof buf, f)) > 0)
			if (!WriteFile(p, buf, static_cast<DWORD>(k), &n, nullptr) || n != k)
				return 1;
		if (strcmp(argv[4], "disconnect") == 0 && (!FlushFileBuffers(p) || !DisconnectNamedPipe(p)))
			return 1;
		CloseHandle(p);
	}
	fclose(f);
	return 0;
}
