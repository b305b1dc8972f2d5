// The copy floors: the least work a filter with a log can do. Plain
// unbuffered stdio or the command's own files, so that the same source
// builds for every system.
//
//   copyfloor IN OUT1 OUT2      one thread reads the input once with
//                               1 MiB reads and writes every byte to
//                               both files
//   copyfloor -2 IN OUT1 OUT2   two threads, each reads the input with
//                               128 KiB reads and writes every byte to
//                               a file of its own
//   copyfloor -p IN OUT1 OUT2 [KIB]
//                               the pipeline: one thread reads buffers
//                               (of 128 KiB unless KIB says) from a
//                               fixed pool of 8 with the command's own
//                               file calls, and a writer thread for
//                               each file writes every buffer; no byte
//                               is looked at
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "platform/files.h"

static FILE *openraw(const char *name, const char *mode)
{
	FILE *f = fopen(name, mode);
	if (f)
		setvbuf(f, nullptr, _IONBF, 0);
	return f;
}

// Copies in to each of the outs, reading bufsize bytes at a time.
static bool copy(FILE *in, FILE *const *outs, int nouts, size_t bufsize)
{
	std::unique_ptr<char[]> buf(new char[bufsize]);
	size_t n;
	while ((n = fread(buf.get(), 1, bufsize, in)) > 0)
		for (int i = 0; i < nouts; i++)
			if (fwrite(buf.get(), 1, n, outs[i]) != n)
				return false;
	return !ferror(in);
}

// The pipeline: buffers go from the reader to both writers in order,
// and back to the pool once both have written them. The files are the
// command's own (kvcore's File: the system's reads and writes, nothing
// buffered on the way), the hand-over counters that each side waits on,
// with no lock.
class Pipeline {
public:
	static constexpr int nbufs = 8;

	explicit Pipeline(size_t size) : bufsize(size), mem(new char[nbufs * size]) {}

	bool run(kv::File &in, kv::File &o1, kv::File &o2)
	{
		std::thread w1([&] { ok[0] = writer(0, o1); });
		std::thread w2([&] { ok[1] = writer(1, o2); });
		bool rok = reader(in);
		w1.join();
		w2.join();
		return rok && ok[0] && ok[1];
	}

private:
	// Waits till c is at least v: giving the processor up at first, then
	// sleeping a little at a time. (std::atomic::wait can miss a wake-up
	// with some C++ libraries where the system has no futex.)
	static void reach(const std::atomic<long> &c, long v)
	{
		for (int k = 0; c.load(std::memory_order_acquire) < v; k++) {
			if (k < 1000)
				std::this_thread::yield();
			else
				std::this_thread::sleep_for(std::chrono::microseconds(50));
		}
	}

	bool reader(kv::File &in)
	{
		for (long seq = 0;; seq++) {
			size_t b = static_cast<size_t>(seq % nbufs);
			reach(done[0], seq - nbufs + 1);
			reach(done[1], seq - nbufs + 1);
			long n = in.read(mem.get() + b * bufsize, bufsize);
			len[b] = n > 0 ? static_cast<size_t>(n) : 0;  // 0: the end
			filled.store(seq + 1, std::memory_order_release);
			if (n <= 0)
				return n == 0;
		}
	}

	bool writer(int w, kv::File &out)
	{
		bool good = true;
		for (long seq = 0;; seq++) {
			size_t b = static_cast<size_t>(seq % nbufs);
			reach(filled, seq + 1);
			size_t n = len[b];
			if (n == 0)
				return good;
			good = good && out.write(mem.get() + b * bufsize, n);
			done[w].store(seq + 1, std::memory_order_release);
		}
	}

	size_t bufsize;
	std::unique_ptr<char[]> mem;
	size_t len[nbufs] = {};
	std::atomic<long> filled{0};
	std::atomic<long> done[2] = {0, 0};
	bool ok[2] = {false, false};
};

int main(int argc, char **argv)
{
	if (argc >= 5 && argc <= 6 && strcmp(argv[1], "-p") == 0) {
		size_t kib = argc == 6 ? strtoul(argv[5], nullptr, 10) : 128;
		kv::startup();
		auto in = kv::open_input(argv[2]);
		auto o1 = kv::open_output(argv[3], {});
		auto o2 = kv::open_output(argv[4], {});
		if (!in || !o1 || !o2 || kib == 0 || !o1->empty() || !o2->empty()) {
			fprintf(stderr, "copyfloor: cannot open the files\n");
			return 1;
		}
		return Pipeline(kib << 10).run(*in, *o1, *o2) ? 0 : 1;
	}
	const char *mode = argc == 5 ? argv[1] : "";
	bool two = strcmp(mode, "-2") == 0;
	if (argc != 4 && !two) {
		fprintf(stderr, "usage: copyfloor [-2] IN OUT1 OUT2 | copyfloor -p IN OUT1 OUT2 [KIB]\n");
		return 2;
	}
	char **a = argv + (argc == 5 ? 2 : 1);
	FILE *in = openraw(a[0], "rb");
	FILE *o[2] = {openraw(a[1], "wb"), openraw(a[2], "wb")};
	if (!in || !o[0] || !o[1]) {
		perror("copyfloor");
		return 1;
	}
	if (!two)
		return copy(in, o, 2, 1 << 20) ? 0 : 1;
	FILE *in2 = openraw(a[0], "rb");
	if (!in2) {
		perror("copyfloor");
		return 1;
	}
	bool ok1 = false, ok2 = false;
	std::thread t([&] { ok2 = copy(in2, o + 1, 1, 128 * 1024); });
	ok1 = copy(in, o, 1, 128 * 1024);
	t.join();
	return ok1 && ok2 ? 0 : 1;
}
