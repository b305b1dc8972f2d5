// A relay is a ring of buffers with a thread of its own at one end: it
// writes the buffers given to a sink, so that writing overlaps reading
// and processing; or it reads a source into them ahead of the one who
// takes them. Its buffers are made when it is: when all of them are
// waiting, the side that would fill another waits. A relay of no thread
// (or none to be had) is the same relay, writing each buffer at once as
// it is given, or reading each as it is asked for.
#pragma once
#include <cstddef>
#include <memory>

#include "platform/stream.h"

namespace kv {

// The processors this process may use.
int processors();

class Relay {
public:
	// Writes to dst. threaded: whether a thread of its own writes the
	// buffers.
	Relay(ByteSink &dst, int nbufs, size_t bufsize, bool threaded = true);
	// Reads src, each buffer's bytes after its first `room` bytes, which
	// are the taker's.
	Relay(ByteSource &src, int nbufs, size_t bufsize, size_t room, bool threaded);
	~Relay();
	Relay(const Relay &) = delete;
	Relay &operator=(const Relay &) = delete;

	size_t bufsize() const { return size; }
	// Whether a thread of its own writes or reads the buffers.
	bool threaded() const;

	// Writing. An empty buffer of bufsize() bytes to fill.
	char *take();
	// Queues the first n bytes of buf, from the last take(), to be
	// written: take() and give() alternate.
	void give(char *buf, size_t n);
	// Waits until all that was given is written; false once a write has
	// failed. After a failure nothing more is written.
	bool sync();
	bool failed() const;
	// The system's code for the failure, once failed() says so.
	int error() const;

	// Reading. Each buffer read from now on is looked at by l, when there
	// is one, before it is handed out; once this returns, the look set
	// before is used no more.
	void lookwith(const ByteLook *l);
	// The next buffer read, whose bytes begin at buf + room: their count,
	// 0 at the end of the source, -1 on a read error, after which no
	// buffer comes; at, n: the places the look found in them (none
	// without one). A buffer with bytes is the taker's until release();
	// two may be held at once.
	long next(char *&buf, const uint32_t *&at, size_t &n);
	// Gives back the first buffer held, to be read into again.
	void release();
	// Ends the reading; true when its thread is in a read then, which is
	// not waited for: the thread goes on alone, and the source must stay
	// as it is until the process ends.
	bool letgo();

private:
	struct State;
	std::shared_ptr<State> st;
	size_t size;
};

}  // namespace kv
