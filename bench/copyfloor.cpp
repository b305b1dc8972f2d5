// The copy floor: reads a file once with 1 MiB reads and writes every
// byte to two files, the least work a filter with a log can do.
//
//   copyfloor IN OUT1 OUT2
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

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

int main(int argc, char **argv)
{
	if (argc != 4) {
		fprintf(stderr, "usage: copyfloor IN OUT1 OUT2\n");
		return 2;
	}
	int in = open(argv[1], O_RDONLY);
	int o1 = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
	int o2 = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0666);
	if (in < 0 || o1 < 0 || o2 < 0) {
		perror("copyfloor");
		return 1;
	}
	static char buf[1 << 20];
	ssize_t n;
	while ((n = read(in, buf, sizeof buf)) > 0)
		if (!put(o1, buf, n) || !put(o2, buf, n))
			return 1;
	return n < 0 ? 1 : 0;
}
