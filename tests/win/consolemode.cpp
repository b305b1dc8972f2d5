// Prints the mode of the console of standard error, for the tests: a
// run must leave it as it found it.
#include <windows.h>

#include <cstdio>

int main()
{
	DWORD mode = 0;
	if (!GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode)) {
		printf("mode none\n");
		return 1;
	}
	printf("mode %lx\n", static_cast<unsigned long>(mode));
	return 0;
}
