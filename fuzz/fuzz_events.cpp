// Fuzzes the event loop. The input's first line holds parameters
// separated by tabs (as doparm takes them; the bad ones are skipped),
// its first byte also picks the size of the reads; the rest is the
// trace. The output must be exactly what the whole-line reading of the
// rules keeps, whole events each followed by one empty line, and the
// count must match; a reader's buffer of 512 bytes, and writing on
// threads, must give the same output and log.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cmdline/parse.h"
#include "reference.h"
#include "runev.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::string in(reinterpret_cast<const char *>(data), size);
	size_t nl = in.find('\n');
	if (nl == std::string::npos)
		return 0;
	std::string head = in.substr(0, nl), raw = in.substr(nl + 1);
	size_t chunk = head.empty() ? 1 << 20 : 1 + static_cast<unsigned char>(head[0]) % 64;

	kv::FilterSettings fs;
	fs.reset();
	kvtest::FakeConsole con;
	size_t i = head.empty() ? 0 : 1;
	while (i <= head.size()) {
		size_t tab = head.find('\t', i);
		if (tab == std::string::npos)
			tab = head.size();
		std::string p = head.substr(i, tab - i);
		// Help would only wait; names are not looked at here.
		if (!p.empty() && p.find('?') == std::string::npos && p.find('\0') == std::string::npos) {
			kv::FilterSettings keep = fs;
			if (kv::doparm(fs, p.c_str(), con) != 0)
				fs = keep;
		}
		i = tab + 1;
	}

	kvtest::RefResult want = kvtest::reference(fs, raw);
	kvtest::EvRun got = kvtest::runev(fs, raw, {.chunk = chunk});
	if (got.st != kv::Events::ok || got.out != kvtest::crlf(want.out) || got.count != want.count)
		abort();
	// A small reader's buffer gives the same bytes, the log's too.
	kvtest::EvRun slow = kvtest::runev(fs, raw, {.chunk = chunk, .bufsize = 512});
	if (slow.out != got.out || slow.log != got.log || slow.count != got.count)
		abort();
	// And so does writing the output and the log on threads.
	kvtest::EvRun th = kvtest::runev(fs, raw, {.chunk = chunk, .threads = true});
	if (th.out != got.out || th.log != got.log || th.count != got.count)
		abort();
	// Without a log, dropped events are passed over unread.
	for (bool threads : {false, true}) {
		kvtest::EvRun nolog = kvtest::runev(fs, raw, {.chunk = chunk, .nolog = true, .threads = threads});
		if (nolog.out != got.out || nolog.count != got.count)
			abort();
	}
	return 0;
}
