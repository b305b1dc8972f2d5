// The guard page with mmap and mprotect.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

#include "guard.h"

namespace kvtest {

GuardBuf::GuardBuf(size_t n) : len(n)
{
	size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
	size_t body = (n + page - 1) / page * page;
	span = body + page;
	base = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	if (base == MAP_FAILED || mprotect(static_cast<char *>(base) + body, page, PROT_NONE) != 0)
		abort();
	end = static_cast<char *>(base) + body;
}

GuardBuf::~GuardBuf() { munmap(base, span); }

}  // namespace kvtest
