// Byte sources and sinks: what the text layer reads from and writes to.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kv {

class ByteSource {
public:
	virtual ~ByteSource() = default;
	// Reads up to n bytes: the count read, 0 at end of file, -1 on error.
	virtual long read(char *buf, size_t n) = 0;
	// The system's code for the last failure, 0 when none is known.
	virtual int error() const { return 0; }
};

// Looks at bytes as they are read, on the reading thread when there is
// one: the places it finds in them are handed out with them.
class ByteLook {
public:
	static constexpr size_t most = 64;  // places kept of one read
	virtual ~ByteLook() = default;
	// Sets at[0..k) to the first k places found in p (n bytes), in order,
	// k at most `most`; returns k.
	virtual size_t look(const char *p, size_t n, uint32_t *at) const = 0;
};

// What the look found in the bytes of a read that begin at `from`: the
// places n, all of those there are when n is less than ByteLook::most.
struct Looked {
	const char *from;
	const uint32_t *at;
	size_t n;
};

class ByteSink {
public:
	virtual ~ByteSink() = default;
	// Writes all n bytes; false on error.
	virtual bool write(const char *buf, size_t n) = 0;
	// The system's code for the last failure, 0 when none is known.
	virtual int error() const { return 0; }
};

}  // namespace kv

namespace kv {

// The spill: storage for the pieces of a long event that do not fit in
// memory (the temporary file): written, read back from its start, then
// emptied for the next event.
class Spill {
public:
	virtual ~Spill() = default;
	virtual bool write(const char *buf, size_t n) = 0;
	// Moves to the start for reading; false on error.
	virtual bool rewind() = 0;
	// Like ByteSource::read.
	virtual long read(char *buf, size_t n) = 0;
	// Empties the storage and moves to its start for writing.
	virtual bool clear() = 0;
	// The system's code for the last failure, 0 when none is known.
	virtual int error() const { return 0; }
};

}  // namespace kv
