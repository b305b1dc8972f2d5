// The guard page with VirtualAlloc and VirtualProtect.
#include <windows.h>

#include <cstdlib>

#include "guard.h"

namespace kvtest {

GuardBuf::GuardBuf(size_t n) : len(n)
{
	SYSTEM_INFO si;
	GetSystemInfo(&si);
	size_t page = si.dwPageSize;
	size_t body = (n + page - 1) / page * page;
	span = body + page;
	base = VirtualAlloc(nullptr, span, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
	DWORD old;
	if (!base || !VirtualProtect(static_cast<char *>(base) + body, page, PAGE_NOACCESS, &old))
		abort();
	end = static_cast<char *>(base) + body;
}

GuardBuf::~GuardBuf() { VirtualFree(base, 0, MEM_RELEASE); }

}  // namespace kvtest
