// What kelvar-batch needs of the system, one source per system:
// sys_posix.cpp, sys_win32.cpp. Names are std::filesystem paths, and
// the parameters of a command line are in the system's own form
// (bytes on POSIX, UTF-16 on Windows); text shown to the user is UTF-8.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kvb::sys {

namespace fs = std::filesystem;
using native = fs::path::string_type;

// The parameters after the program's name.
std::vector<native> arguments(int argc, char **argv);
// UTF-8 text of a parameter, and back.
std::string text(const native &s);
native fromtext(std::string_view s);

// Writes text to standard output (1) or standard error (2): on a
// console as its characters, elsewhere as bytes.
void put(int fd, std::string_view s);
// Whether standard error is a terminal a progress line can be drawn on.
bool terminal();

// The processors this process may run on; the most children that can
// be waited for at once.
int cpus();
int maxjobs();

// The kelvar next to this program, or found on the path; empty when
// there is none.
fs::path kelvar();
// A command named by the user: a path as it is, a bare name searched
// on the path.
fs::path command(const fs::path &p);
// How many characters kelvar counts in a parameter.
size_t chars(const native &s);
// The directory name of a run: name, cut where the name with suffix
// after it would be longer than the file system takes or than the
// current directory of a process may be, and suffix.
native fitname(const fs::path &outdir, const native &name, const native &suffix);

// Ctrl-C (or the interrupt signal) sets a flag: no new run starts.
void catchinterrupt();
bool interrupted();

// A child process: its id, and how it ended.
struct Ended {
	intptr_t id = 0;    // 0: the wait was interrupted, nothing ended
	bool ok = false;    // exit status 0
	bool signalled = false;  // ended by a signal (POSIX only)
	std::string status; // the status as shown: a number, or a signal
};

// The slot, of slots, whose share of c processors holds the processor
// at index i (0 to c - 1): one processor each where there are as many
// slots as processors or more (slot k then has processor k % c), else
// an even run of them.
inline int slotof(int i, int c, int slots)
{
	return slots >= c ? i : static_cast<int>(static_cast<long long>(i) * slots / c);
}

// Starts prog with args in the directory dir, standard input the null
// device, standard output and error the files out and err made there
// (which must not exist), on the processors of its slot (of slots), so
// that each run plans its threads for its share of the machine alone.
// Returns the child's id, or 0 with why set.
intptr_t start(const fs::path &prog, const std::vector<native> &args, const fs::path &dir,
               const fs::path &out, const fs::path &err, int slot, int slots, std::string &why);
// Waits until one of the running children ends.
Ended wait(const std::vector<intptr_t> &running);
// Passes an interrupt on to the running children, where the terminal
// does not do it by itself.
void interrupt(const std::vector<intptr_t> &running);

}  // namespace kvb::sys
