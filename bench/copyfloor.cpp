// The copy floors: the least work a filter with a log can do. Plain
// unbuffered stdio, so that the same source builds for every system.
//
//   copyfloor IN OUT1 OUT2      one thread reads the input once with
//                               1 MiB reads and writes every byte to
//                               both files
//   copyfloor -2 IN OUT1 OUT2   two threads, each reads the input with
//                               128 KiB reads and writes every byte to
//                               a file of its own
//   copyfloor -p IN OUT1 OUT2   the pipeline: one thread reads 128 KiB
//                               buffers from a fixed pool of 8, and a
//                               writer thread for each file writes every
//                               buffer; no byte is looked at
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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
// and back to the pool once both have written them.
class Pipeline {
public:
	static constexpr int nbufs = 8;
	static constexpr size_t bufsize = 128 * 1024;

	bool run(FILE *in, FILE *o1, FILE *o2)
	{
		std::thread w1([&] { ok[0] = writer(0, o1); });
		std::thread w2([&] { ok[1] = writer(1, o2); });
		bool rok = reader(in);
		w1.join();
		w2.join();
		return rok && ok[0] && ok[1];
	}

private:
	bool reader(FILE *in)
	{
		for (long seq = 0;; seq++) {
			int b = static_cast<int>(seq % nbufs);
			{
				std::unique_lock<std::mutex> lk(mu);
				cv.wait(lk, [&] { return seq - done[0] < nbufs && seq - done[1] < nbufs; });
			}
			size_t n = fread(mem.get() + static_cast<size_t>(b) * bufsize, 1, bufsize, in);
			std::lock_guard<std::mutex> lk(mu);
			len[b] = n;
			if (n == 0) {
				end = seq;
				cv.notify_all();
				return !ferror(in);
			}
			filled = seq + 1;
			cv.notify_all();
		}
	}

	bool writer(int w, FILE *out)
	{
		bool good = true;
		for (long seq = 0;; seq++) {
			int b = static_cast<int>(seq % nbufs);
			{
				std::unique_lock<std::mutex> lk(mu);
				cv.wait(lk, [&] { return filled > seq || end == seq; });
				if (end == seq)
					return good;
			}
			size_t n = len[b];
			if (good && fwrite(mem.get() + static_cast<size_t>(b) * bufsize, 1, n, out) != n)
				good = false;
			std::lock_guard<std::mutex> lk(mu);
			done[w] = seq + 1;
			cv.notify_all();
		}
	}

	std::unique_ptr<char[]> mem{new char[nbufs * bufsize]};
	size_t len[nbufs] = {};
	long filled = 0, end = -1;
	long done[2] = {0, 0};
	bool ok[2] = {false, false};
	std::mutex mu;
	std::condition_variable cv;
};

int main(int argc, char **argv)
{
	const char *mode = argc == 5 ? argv[1] : "";
	bool two = strcmp(mode, "-2") == 0, pipe = strcmp(mode, "-p") == 0;
	if (argc != 4 && !two && !pipe) {
		fprintf(stderr, "usage: copyfloor [-2|-p] IN OUT1 OUT2\n");
		return 2;
	}
	char **a = argv + (argc == 5 ? 2 : 1);
	FILE *in = openraw(a[0], "rb");
	FILE *o[2] = {openraw(a[1], "wb"), openraw(a[2], "wb")};
	if (!in || !o[0] || !o[1]) {
		perror("copyfloor");
		return 1;
	}
	if (pipe)
		return Pipeline().run(in, o[0], o[1]) ? 0 : 1;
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
