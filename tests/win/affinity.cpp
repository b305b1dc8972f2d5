// Prints the processors this process may run on (its affinity mask, in
// hexadecimal), for the tests: kelvar-batch gives each run a share.
#include <windows.h>

#include <cstdio>

int main()
{
	DWORD_PTR mine = 0, all = 0;
	if (!GetProcessAffinityMask(GetCurrentProcess(), &mine, &all))
		return 1;
	printf("%llx\n", static_cast<unsigned long long>(mine));
	return 0;
}
