// Files on every system: the descriptor wrapper, the opens with their
// identity checks, and the temporary file, all on the calls of
// sys/native.h.
#include "platform/files.h"

#include <cerrno>

#include "platform/sys/native.h"

namespace kv {

// ---- descriptors

File::File(int f, bool own, FileInfo i) : fd(f), owned(own), inf(i) {}

File::~File() { close(); }

bool File::close()
{
	bool ok = true;
	if (fd >= 0 && owned && !(ok = native::close(fd)))
		code = errno;
	fd = -1;
	return ok;
}

long File::read(char *buf, size_t n)
{
	long r = native::read(fd, buf, n);
	if (r < 0)
		code = errno;
	return r;
}

bool File::write(const char *buf, size_t n)
{
	if (fd < 0) {
		code = EBADF;
		return false;
	}
	while (n > 0) {
		long r = native::write(fd, buf, n);
		if (r <= 0) {
			code = r < 0 ? errno : 0;
			return false;
		}
		buf += r;
		n -= static_cast<size_t>(r);
	}
	return true;
}

bool File::empty()
{
	if (!inf.regular || native::empty(fd))
		return true;
	code = errno;
	return false;
}

bool File::terminal() const { return fd >= 0 && native::terminal(fd); }

bool File::sharesstdin() const { return (inf.pipe || terminal()) && inf.id.same(native::info(0).id); }

// Whether standard output was closed when the process began.
static bool stdout_closed = false;

void startup() { stdout_closed = (native::startup() & 2) != 0; }

// Every system's write reports a reader gone as EPIPE.
bool brokenpipe(int code) { return code == EPIPE; }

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

std::unique_ptr<File> std_output()
{
	if (stdout_closed)
		return std::make_unique<File>(-1, false);
	return std::make_unique<File>(1, true, native::info(1));
}

// ---- the temporary file

namespace {

// Pieces of a long event on their way to the output: written at the
// end of what is held, read back from the start. Reuse only moves the
// offsets, so nothing is truncated or sought.
class TempSpill : public Spill {
public:
	~TempSpill() override
	{
		if (fd >= 0)
			native::close(fd);
	}
	bool write(const char *buf, size_t n) override
	{
		if (fd < 0 && (fd = native::tempfile()) < 0)
			return fail();
		while (n > 0) {
			long r = native::writeat(fd, buf, n, held);
			if (r <= 0)
				return r < 0 ? fail() : false;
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
		if (r <= 0) {
			if (r < 0)
				fail();
			return -1;
		}
		taken += static_cast<uint64_t>(r);
		return r;
	}
	bool clear() override
	{
		held = taken = 0;
		return true;
	}
	int error() const override { return code; }

private:
	// Keeps the system's code of a failure; false (and -1) for the caller.
	bool fail()
	{
		code = errno;
		return false;
	}

	int fd = -1;
	int code = 0;
	uint64_t held = 0;   // bytes written since the last clear
	uint64_t taken = 0;  // bytes read back since the last rewind
};

}  // namespace

std::unique_ptr<Spill> temp_spill() { return std::make_unique<TempSpill>(); }

}  // namespace kv
