// Memory streams and a console for tests: the core runs on them without
// files or a terminal.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/stream.h"
#include "platform/textin.h"

namespace kvtest {

// Hands out its bytes in reads of at most chunk bytes; fails after
// failat bytes when that is set.
class MemSource : public kv::ByteSource {
public:
	explicit MemSource(std::string d, size_t ch = 1 << 20, size_t fa = std::string::npos)
	    : data(std::move(d)), chunk(ch), failat(fa) {}
	long read(char *buf, size_t n) override
	{
		if (pos >= failat)
			return -1;
		size_t k = std::min({n, chunk, data.size() - pos, failat - pos});
		std::copy_n(data.data() + pos, k, buf);
		pos += k;
		return static_cast<long>(k);
	}

private:
	std::string data;
	size_t chunk;
	size_t failat;
	size_t pos = 0;
};

// Keeps what is written; refuses writes once limit bytes are held.
class MemSink : public kv::ByteSink {
public:
	explicit MemSink(size_t lim = std::string::npos) : limit(lim) {}
	bool write(const char *buf, size_t n) override
	{
		if (data.size() + n > limit)
			return false;
		data.append(buf, n);
		return true;
	}
	std::string data;

private:
	size_t limit;
};

class MemSpill : public kv::Spill {
public:
	bool write(const char *buf, size_t n) override
	{
		data.append(buf, n);
		peak = std::max(peak, data.size());
		return !fail;
	}
	bool rewind() override
	{
		pos = 0;
		return true;
	}
	long read(char *buf, size_t n) override
	{
		size_t k = std::min(n, data.size() - pos);
		std::copy_n(data.data() + pos, k, buf);
		pos += k;
		return static_cast<long>(k);
	}
	bool clear() override
	{
		data.clear();
		pos = 0;
		return true;
	}
	std::string data;
	size_t peak = 0;
	bool fail = false;

private:
	size_t pos = 0;
};

// Records messages; waits read lines from the given input the way
// standard input does. Each wait is marked in the record as "<wait>".
class FakeConsole : public kv::Console {
public:
	explicit FakeConsole(std::string in = "") : src(std::move(in)), rd(src, 4096) {}
	void put(const char *s, size_t n) override
	{
		text.append(s, n);
		pending = true;
	}
	void flush() override { pending = false; }
	void wait() override
	{
		const char *p;
		size_t n;
		waits++;
		if (pending)
			unflushed++;
		text += "<wait>";
		if (rd.piece(10, p, n))
			taken.emplace_back(p, n);
	}
	std::string text;
	int waits = 0;
	int unflushed = 0;  // waits with text before them not flushed
	std::vector<std::string> taken;

private:
	bool pending = false;
	MemSource src;
	kv::TextReader rd;
};

}  // namespace kvtest
