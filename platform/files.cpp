// Opens of the input, the output and the log, the same on every system.
#include "platform/native.h"
#include "platform/sys.h"

namespace kv {

std::unique_ptr<File> open_input(const char *name)
{
	int fd = nativeopen(name, false);
	if (fd < 0)
		return nullptr;
	return std::make_unique<File>(fd);
}

std::unique_ptr<File> create_output(const char *name)
{
	// Emptied only once it is open and locked: a file that is refused
	// must stay as it is.
	int fd = nativeopen(name, true);
	if (fd < 0)
		return nullptr;
	if (!nativeempty(fd)) {
		nativeclose(fd);
		return nullptr;
	}
	return std::make_unique<File>(fd);
}

std::unique_ptr<File> std_output() { return std::make_unique<File>(1); }

}  // namespace kv
