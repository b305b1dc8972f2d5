// A buffer that ends where readable memory ends: its last byte is the
// last before a page that may not be read, so that a search reading one
// byte past the buffer faults at once, with or without a sanitizer.
#pragma once
#include <cstddef>

namespace kvtest {

class GuardBuf {
public:
	// n bytes, their contents unset.
	explicit GuardBuf(size_t n);
	~GuardBuf();
	GuardBuf(const GuardBuf &) = delete;
	GuardBuf &operator=(const GuardBuf &) = delete;

	char *data() const { return end - len; }
	size_t size() const { return len; }

private:
	void *base;   // the mapping: the buffer's pages, then the guard page
	size_t span;  // its length
	char *end;    // the guard page
	size_t len;
};

}  // namespace kvtest
