// The string search alone over a trace in memory, as the event loop
// makes it: Matcher::next over each buffer of whole lines (128 KiB), a
// line with a string found passed over to its end. Prints the time per
// GiB of the fastest of the passes (the search alone, not the copy of
// each buffer) and the lines found.
//
//   scanrate TRACE SET [PASSES] [VARIANT] [STRING...]
//   SET: heavy (the benchmark's 16 negative strings), typical ('!Thread'),
//   both ('!Thread' '=Protection'), worst (the benchmark's worst case),
//   or strings: the STRINGs, each !negative or =positive
//   VARIANT: best (default), or a scan to force: 256, 128, scalar; with
//   -lines after it (best-lines, 256-lines), the search of each line by
//   itself, as the loop makes it for a line it must judge
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "filter/match.h"

using namespace kv;

int main(int argc, char **argv)
{
	if (argc < 3)
		return fprintf(stderr, "usage: scanrate TRACE SET [PASSES] [VARIANT]\n"), 2;
	static const char *const sets[][17] = {
	    {"heavy", "!SESSMGR.EXE", "!DISPLAY.DLL", "!General protection", "!Selector 0037",
	     "!C:\\AUTOEXEC.BAT", "!CMD.EXE", "!0057:0000A210", "!error code 0000",
	     "!Protection fault at", "!Semaphore 0000", "!HELPMGR", "!Priority class",
	     "!not present", "!Usage count 0", "!PRINTQ", "!timed out"},
	    {"typical", "!Thread"},
	    {"both", "!Thread", "=Protection"},
	    {"worst", "!Thread started: Thread", "!fault: fault:", "!Process ended: Process",
	     "!queue queue queue", "!Semaphore timed", "!page: page:", "!selector: selector:",
	     "!Module Module Module", "=Protection fault:", "=Handle segment", "=window message",
	     "=memory object", "=shared page", "=priority class", "=opened mode", "=usage count"},
	};
	StringList neg{}, pos{};
	unsigned want = 0;
	for (auto &s : sets) {
		if (strcmp(s[0], argv[2]) != 0)
			continue;
		for (int i = 1; i < 17 && s[i]; i++) {
			StringList &l = s[i][0] == '!' ? neg : pos;
			l.add(s[i] + 1, strlen(s[i] + 1));
			want |= s[i][0] == '!' ? negbit : posbit;
		}
	}
	for (int i = 5; strcmp(argv[2], "strings") == 0 && i < argc; i++) {
		(argv[i][0] == '!' ? neg : pos).add(argv[i] + 1, strlen(argv[i] + 1));
		want |= argv[i][0] == '!' ? negbit : posbit;
	}
	if (want == 0)
		return fprintf(stderr, "scanrate: no set %s\n", argv[2]), 2;
	int passes = argc > 3 ? atoi(argv[3]) : 5;
	const char *v = argc > 4 ? argv[4] : "best";
	// A "-lines" after the variant: Matcher::find on each line instead.
	size_t vl = strlen(v);
	bool bylines = vl > 6 && strcmp(v + vl - 6, "-lines") == 0;
	std::string vname(v, bylines ? vl - 6 : vl);
	v = vname.c_str();
	Matcher::Path path = strcmp(v, "scalar") == 0 ? Matcher::scalar
	                     : strcmp(v, "128") == 0  ? Matcher::v128
	                     : strcmp(v, "256") == 0  ? Matcher::v256
	                                              : Matcher::best;
	if (!Matcher::has(path))
		return fprintf(stderr, "scanrate: no %s scan here\n", v), 2;
	Matcher m({&neg, &pos}, path);

	FILE *f = fopen(argv[1], "rb");
	if (!f)
		return perror(argv[1]), 1;
	std::vector<char> text;
	char buf[1 << 16];
	for (size_t k; (k = fread(buf, 1, sizeof buf, f)) > 0;)
		text.insert(text.end(), buf, buf + k);
	fclose(f);

	// Each buffer is copied first, as a read would, and only the search
	// in it is timed: the text is in the cache, as the run's is.
	static char chunk[128 << 10];
	double best = 1e30;
	size_t found = 0;
	for (int p = 0; p < passes; p++) {
		found = 0;
		std::chrono::steady_clock::duration took{};
		for (size_t at = 0; at < text.size();) {
			size_t n = text.size() - at < sizeof chunk ? text.size() - at : sizeof chunk;
			while (n > 0 && text[at + n - 1] != '\n' && at + n < text.size())
				n--;
			memcpy(chunk, text.data() + at, n);
			const char *s = chunk;
			auto t0 = std::chrono::steady_clock::now();
			unsigned lists;
			if (bylines) {
				// Line by line, as the loop judges a line it must.
				for (size_t j = 0; j < n;) {
					const char *lf = static_cast<const char *>(memchr(s + j, '\n', n - j));
					size_t e = lf ? static_cast<size_t>(lf - s) + 1 : n;
					found += m.find(s + j, e - j, want) != 0;
					j = e;
				}
			} else {
				for (size_t j = 0; (j = m.next(s, n, j, want, lists)) < n; found++) {
					const char *lf = static_cast<const char *>(memchr(s + j, '\n', n - j));
					j = lf ? static_cast<size_t>(lf - s) + 1 : n;
				}
			}
			took += std::chrono::steady_clock::now() - t0;
			at += n;
		}
		double t = std::chrono::duration<double>(took).count();
		best = t < best ? t : best;
	}
	printf("%s %s: %.3f s/GiB, %zu lines found\n", argv[2], v,
	       best * (1 << 30) / static_cast<double>(text.size()), found);
	return 0;
}
