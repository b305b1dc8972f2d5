// Writes a formatted trace of about the given size, the same for the
// same seed: events of 2 to 80 lines, a header line with EVENT, PID,
// MAJOR and MINOR, body lines of 20 to 120 characters, now and then a
// line over 255 characters or a run of empty lines, CR LF line ends.
//
//   gentrace BYTES [SEED] >trace.sav
//   gentrace --line BYTES     one line of BYTES characters
//   gentrace --event LINES    one event of LINES lines
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

uint64_t state;

uint32_t rnd(uint32_t n)
{
	state ^= state << 13;
	state ^= state >> 7;
	state ^= state << 17;
	return static_cast<uint32_t>(state % n);
}

const char *const words[] = {
    "Thread", "started", "Protection", "fault", "Semaphore", "timed", "out", "Module",
    "Handle", "segment", "selector", "present", "Process", "ended", "result", "queue",
    "message", "window", "priority", "class", "delta", "file", "opened", "mode",
    "usage", "count", "memory", "object", "shared", "private", "page", "committed",
};
const char *const names[] = {"Create", "Exit", "Load", "Free", "Trap", "Wait", "Open", "Post"};

void body(std::string &out, size_t len)
{
	out += "    ";
	while (out.size() < len) {
		out += words[rnd(sizeof words / sizeof *words)];
		out += rnd(8) == 0 ? ": " : " ";
		if (rnd(6) == 0) {
			char hex[16];
			snprintf(hex, sizeof hex, "%04X:%08X ", rnd(0x10000), rnd(0x7fffffff));
			out += hex;
		}
	}
	out.resize(len);
}

}  // namespace

int main(int argc, char **argv)
{
	if (argc < 2) {
		fprintf(stderr, "usage: gentrace BYTES [SEED] | --line BYTES | --event LINES\n");
		return 2;
	}
	static char obuf[1 << 20];
	setvbuf(stdout, obuf, _IOFBF, sizeof obuf);
	if (strcmp(argv[1], "--line") == 0 && argc > 2) {
		unsigned long long n = strtoull(argv[2], nullptr, 10);
		fputs("EVENT 0001 Long PID [000c] MAJOR [0010] MINOR [0001]\r\n", stdout);
		for (unsigned long long i = 0; i < n; i++)
			putchar("abcdefghijklmnopqrstuvwxyz "[i % 27]);
		fputs("\r\n\r\n", stdout);
		return 0;
	}
	if (strcmp(argv[1], "--event") == 0 && argc > 2) {
		unsigned long long n = strtoull(argv[2], nullptr, 10);
		fputs("EVENT 0001 Many PID [000c] MAJOR [0010] MINOR [0001]\r\n", stdout);
		for (unsigned long long i = 1; i < n; i++)
			printf("    line %llu of a long event\r\n", i);
		fputs("\r\n", stdout);
		return 0;
	}
	unsigned long long total = strtoull(argv[1], nullptr, 10);
	state = argc > 2 ? strtoull(argv[2], nullptr, 10) * 2654435761u + 1 : 88172645463325252ull;
	unsigned long long done = 0;
	std::string line;
	for (unsigned ev = 1; done < total; ev++) {
		char head[160];
		int n = snprintf(head, sizeof head,
		                 "EVENT %04X  %-8s PID [%04x] MAJOR [%04x] MINOR [%04x]  Time %02u:%02u:%02u.%02u\r\n",
		                 ev & 0xffff, names[rnd(8)], rnd(64), rnd(48), rnd(16), rnd(24), rnd(60),
		                 rnd(60), rnd(100));
		fwrite(head, 1, static_cast<size_t>(n), stdout);
		done += static_cast<unsigned long long>(n);
		unsigned lines = 1 + rnd(79);
		for (unsigned i = 0; i < lines; i++) {
			line.clear();
			body(line, rnd(200) == 0 ? 256 + rnd(400) : 20 + rnd(101));
			line += "\r\n";
			fwrite(line.data(), 1, line.size(), stdout);
			done += line.size();
		}
		unsigned gap = rnd(20) == 0 ? 2 + rnd(3) : 1;
		for (unsigned i = 0; i < gap; i++)
			fputs("\r\n", stdout);
		done += 2 * gap;
	}
	return 0;
}
