// Text-mode output: every line feed is written as CR LF. Fully
// buffered; the first failed write makes the writer fail for good.
#pragma once
#include <cstddef>
#include <memory>

#include "platform/stream.h"

namespace kv {

class TextWriter {
public:
	explicit TextWriter(ByteSink &dst, size_t bufsize = 256 * 1024);
	~TextWriter();
	TextWriter(const TextWriter &) = delete;
	TextWriter &operator=(const TextWriter &) = delete;

	// Writes text, each line feed as CR LF.
	void put(const char *s, size_t n);
	// Writes bytes that hold no line feed.
	void putraw(const char *s, size_t n);
	void putc(char c);
	// Writes the buffered bytes; false once any write has failed.
	bool flush();
	bool failed() const { return err; }

private:
	void drain();

	ByteSink &dst;
	std::unique_ptr<char[]> buf;
	size_t cap;
	size_t len = 0;
	bool err = false;
};

}  // namespace kv
