// A relay hands filled buffers to a thread of its own that writes them
// to a sink, so that writing overlaps reading and processing. Its
// buffers are made when it is: when all of them are waiting to be
// written, the one who fills them waits. A relay of no thread (or none
// to be had) is the same relay, writing each buffer at once as it is
// given.
#pragma once
#include <cstddef>
#include <memory>

#include "platform/stream.h"

namespace kv {

// The processors this process may use.
int processors();

class Relay {
public:
	// threaded: whether a thread of its own writes the buffers.
	Relay(ByteSink &dst, int nbufs, size_t bufsize, bool threaded = true);
	~Relay();
	Relay(const Relay &) = delete;
	Relay &operator=(const Relay &) = delete;

	size_t bufsize() const { return size; }
	// Whether a thread of its own writes the buffers given.
	bool threaded() const;
	// An empty buffer of bufsize() bytes to fill.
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

private:
	struct State;
	std::unique_ptr<State> st;
	size_t size;
};

}  // namespace kv
