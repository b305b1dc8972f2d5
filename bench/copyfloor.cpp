// The copy floors: the least work a filter with a log can do.
//
//   copyfloor IN OUT1 OUT2      one thread reads the input once with
//                               1 MiB reads and writes every byte to
//                               both files
//   copyfloor -2 IN OUT1 OUT2   two threads, each reads the input with
//                               128 KiB reads and writes every byte to
//                               a file of its own
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

static bool put(int fd, const char *b, ssize_t n)
{
	while (n > 0) {
		ssize_t w = write(fd, b, static_cast<size_t>(n));
		if (w < 0)
			return false;
		b += w;
		n -= w;
	}
	return true;
}

// Copies in to each of the outs, reading bufsize bytes at a time.
static bool copy(int in, const int *outs, int nouts, size_t bufsize)
{
	std::unique_ptr<char[]> buf(new char[bufsize]);
	ssize_t n;
	while ((n = read(in, buf.get(), bufsize)) > 0)
		for (int i = 0; i < nouts; i++)
			if (!put(outs[i], buf.get(), n))
				return false;
	return n == 0;
}

int main(int argc, char **argv)
{
	bool two = argc == 5 && strcmp(argv[1], "-2") == 0;
	if (argc != 4 && !two) {
		fprintf(stderr, "usage: copyfloor [-2] IN OUT1 OUT2\n");
		return 2;
	}
	char **a = argv + (two ? 2 : 1);
	int in = open(a[0], O_RDONLY);
	int o[2] = {open(a[1], O_WRONLY | O_CREAT | O_TRUNC, 0666),
	            open(a[2], O_WRONLY | O_CREAT | O_TRUNC, 0666)};
	if (in < 0 || o[0] < 0 || o[1] < 0) {
		perror("copyfloor");
		return 1;
	}
	if (!two)
		return copy(in, o, 2, 1 << 20) ? 0 : 1;
	int in2 = open(a[0], O_RDONLY);
	if (in2 < 0) {
		perror("copyfloor");
		return 1;
	}
	bool ok1 = false, ok2 = false;
	std::thread t([&] { ok2 = copy(in2, o + 1, 1, 128 * 1024); });
	ok1 = copy(in, o, 1, 128 * 1024);
	t.join();
	return ok1 && ok2 ? 0 : 1;
}
