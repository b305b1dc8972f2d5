// The relay where no writer thread is used: each buffer given is
// written at once, and one buffer serves again and again.
#include "platform/relay.h"

namespace kv {

struct Relay::State {
	ByteSink &dst;
	std::unique_ptr<char[]> buf;
	bool err = false;
};

Relay::Relay(ByteSink &dst, int, size_t bufsize)
    : st(new State{dst, std::unique_ptr<char[]>(new char[bufsize])}), size(bufsize) {}

Relay::~Relay() = default;

char *Relay::take() { return st->buf.get(); }

void Relay::give(char *buf, size_t n)
{
	if (!st->err && n > 0 && !st->dst.write(buf, n))
		st->err = true;
}

bool Relay::sync() { return !st->err; }

bool Relay::failed() const { return st->err; }

bool Relay::apart() const { return false; }

}  // namespace kv
