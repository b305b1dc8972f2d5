// Files on every system: the descriptor wrapper, the opens with their
// identity checks, and the temporary file, all on the calls of
// sys/native.h.
#include "platform/sys.h"
#include "platform/sys/native.h"

namespace kv {

// ---- descriptors

File::File(int f, bool own, FileInfo i) : fd(f), owned(own), inf(i) {}

File::~File() { close(); }

bool File::close()
{
	bool ok = true;
	if (fd >= 0 && owned)
		ok = native::close(fd);
	fd = -1;
	return ok;
}

long File::read(char *buf, size_t n) { return native::read(fd, buf, n); }

bool File::write(const char *buf, size_t n)
{
	while (n > 0) {
		long r = native::write(fd, buf, n);
		if (r <= 0)
			return false;
		buf += r;
		n -= static_cast<size_t>(r);
	}
	return true;
}

bool File::empty() { return !inf.regular || inf.size == 0 || native::empty(fd); }

bool File::terminal() const { return fd >= 0 && native::terminal(fd); }

void startup() { native::startup(); }

// ---- opens

std::unique_ptr<File> open_input(const char *name)
{
	FileInfo inf;
	int fd = native::open(name, false, false, inf);
	if (fd < 0)
		return nullptr;
	return std::make_unique<File>(fd, true, inf);
}

static bool avoided(const FileId &id, std::initializer_list<FileId> avoid)
{
	for (const FileId &a : avoid)
		if (id.same(a))
			return true;
	return false;
}

std::unique_ptr<File> open_output(const char *name, std::initializer_list<FileId> avoid,
                                  bool nowait)
{
	// Judged by name first, so that the input's own pipe or device is
	// never opened for writing, then by what the open reached.
	if (avoided(native::nameid(name), avoid))
		return nullptr;
	FileInfo inf;
	int fd = native::open(name, true, nowait, inf);
	if (fd < 0)
		return nullptr;
	auto f = std::make_unique<File>(fd, true, inf);
	if (avoided(inf.id, avoid))
		return nullptr;
	return f;
}

std::unique_ptr<File> std_output() { return std::make_unique<File>(1, true, native::info(1)); }

// ---- the temporary file

namespace {

// Pieces of a long event on their way to the output: written at the
// end of what is held, read back from the start. Reuse only moves the
// offsets, so nothing is truncated or sought.
class TempScratch : public Scratch {
public:
	~TempScratch() override
	{
		if (fd >= 0)
			native::close(fd);
	}
	bool write(const char *buf, size_t n) override
	{
		if (fd < 0 && (fd = native::tempfile()) < 0)
			return false;
		while (n > 0) {
			long r = native::writeat(fd, buf, n, held);
			if (r <= 0)
				return false;
			buf += r;
			n -= static_cast<size_t>(r);
			held += static_cast<uint64_t>(r);
		}
		return true;
	}
	bool rewind() override
	{
		taken = 0;
		return true;
	}
	long read(char *buf, size_t n) override
	{
		uint64_t left = held - taken;
		if (left == 0)
			return 0;
		if (n > left)
			n = static_cast<size_t>(left);
		long r = native::readat(fd, buf, n, taken);
		// The file holds what was written: it cannot end before.
		if (r <= 0)
			return -1;
		taken += static_cast<uint64_t>(r);
		return r;
	}
	bool clear() override
	{
		held = taken = 0;
		return true;
	}

private:
	int fd = -1;
	uint64_t held = 0;   // bytes written since the last clear
	uint64_t taken = 0;  // bytes read back since the last rewind
};

}  // namespace

std::unique_ptr<Scratch> temp_scratch() { return std::make_unique<TempScratch>(); }

bool err_terminal() { return native::escapes(2); }

int64_t now_ms() { return native::now_ms(); }

}  // namespace kv
