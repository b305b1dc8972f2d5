// kelvar-batch's calls on POSIX systems: posix_spawn into the run's
// directory, waitpid, and the interrupt signal.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "batch/sys.h"

extern char **environ;

namespace kvb::sys {

namespace {

volatile sig_atomic_t caught = 0;

void oninterrupt(int) { caught = 1; }

// The standard descriptors open, so that no file opened here takes the
// place of one, which a child would then lose.
int nulldev()
{
	static int fd = -1;
	if (fd < 0) {
		for (int i = 0; i <= 2; i++)
			if (fcntl(i, F_GETFD) < 0)
				::open("/dev/null", O_RDWR);
		fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
	}
	return fd;
}

bool runnable(const fs::path &p)
{
	struct stat st;
	return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0;
}

}  // namespace

std::vector<native> arguments(int argc, char **argv)
{
	nulldev();
	return std::vector<native>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::string text(const native &s) { return s; }

native fromtext(std::string_view s) { return native(s); }

void put(int fd, std::string_view s)
{
	while (!s.empty()) {
		ssize_t n = ::write(fd, s.data(), s.size());
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return;
		s.remove_prefix(static_cast<size_t>(n));
	}
}

bool terminal() { return isatty(2) != 0; }

int cpus()
{
#ifdef CPU_COUNT
	cpu_set_t set;
	if (sched_getaffinity(0, sizeof set, &set) == 0)
		return CPU_COUNT(&set);
#endif
	long n = sysconf(_SC_NPROCESSORS_ONLN);
	return n > 0 ? static_cast<int>(n) : 1;
}

int maxjobs() { return INT_MAX; }

fs::path kelvar()
{
	std::error_code ec;
	fs::path self = fs::read_symlink("/proc/self/exe", ec);
	if (!ec) {
		fs::path k = self.parent_path() / "kelvar";
		if (runnable(k))
			return k;
	}
	return command("kelvar");
}

fs::path command(const fs::path &p)
{
	if (p.native().find('/') != std::string::npos)
		return runnable(p) ? fs::absolute(p) : fs::path();
	const char *path = getenv("PATH");
	std::string dirs = path ? path : "/usr/bin:/bin";
	size_t at = 0;
	for (;;) {
		size_t colon = dirs.find(':', at);
		std::string d = dirs.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
		fs::path k = (d.empty() ? fs::path(".") : fs::path(d)) / p;
		if (runnable(k))
			return fs::absolute(k);
		if (colon == std::string::npos)
			return fs::path();
		at = colon + 1;
	}
}

size_t chars(const native &s) { return s.size(); }

native fitname(const fs::path &outdir, const native &name, const native &suffix)
{
	long most = pathconf(outdir.c_str(), _PC_NAME_MAX);
	size_t room = most > 0 ? static_cast<size_t>(most) : 255;
	if (name.size() + suffix.size() <= room || suffix.size() >= room)
		return name + suffix;
	// Cut at the start of a character, not inside its UTF-8 bytes.
	size_t n = room - suffix.size();
	while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xc0) == 0x80)
		n--;
	return name.substr(0, n) + suffix;
}

void catchinterrupt()
{
	struct sigaction sa;
	memset(&sa, 0, sizeof sa);
	sa.sa_handler = oninterrupt;
	sigemptyset(&sa.sa_mask);
	sa.sa_flags = 0;  // no restart: the wait returns to look at the flag
	sigaction(SIGINT, &sa, nullptr);
}

bool interrupted() { return caught != 0; }

intptr_t start(const fs::path &prog, const std::vector<native> &args, const fs::path &dir,
               const fs::path &out, const fs::path &err, int slot, int slots, std::string &why)
{
	int e = 0;
	auto opened = [&e](const fs::path &p, int flags) {
		int fd = e ? -1 : ::open(p.c_str(), flags | O_CLOEXEC, 0666);
		if (fd < 0 && !e)
			e = errno;
		return fd;
	};
	int dfd = opened(dir, O_RDONLY | O_DIRECTORY);
	int ofd = opened(out, O_WRONLY | O_CREAT | O_EXCL);
	int efd = opened(err, O_WRONLY | O_CREAT | O_EXCL);
	int nfd = nulldev();
	pid_t pid = 0;
	if (nfd < 0 && !e)
		e = ENOENT;
	if (dfd >= 0 && ofd >= 0 && efd >= 0 && nfd >= 0) {
		std::vector<char *> av;
		std::string name = prog.filename().native();
		av.push_back(name.data());
		std::vector<std::string> copy(args.begin(), args.end());
		for (std::string &a : copy)
			av.push_back(a.data());
		av.push_back(nullptr);
		posix_spawn_file_actions_t fa;
		posix_spawn_file_actions_init(&fa);
		posix_spawn_file_actions_adddup2(&fa, nfd, 0);
		posix_spawn_file_actions_adddup2(&fa, ofd, 1);
		posix_spawn_file_actions_adddup2(&fa, efd, 2);
		posix_spawn_file_actions_addfchdir_np(&fa, dfd);
		// The interrupt as the terminal's, whatever this process has.
		posix_spawnattr_t at;
		posix_spawnattr_init(&at);
		sigset_t def;
		sigemptyset(&def);
		sigaddset(&def, SIGINT);
		posix_spawnattr_setsigdefault(&at, &def);
		posix_spawnattr_setflags(&at, POSIX_SPAWN_SETSIGDEF);
		// The child's processors are its slot's share of this process's:
		// they are set here for the moment of the start, and inherited.
		cpu_set_t all, share;
		bool pin = sched_getaffinity(0, sizeof all, &all) == 0;
		if (pin) {
			int c = CPU_COUNT(&all), seen = 0;
			CPU_ZERO(&share);
			for (size_t i = 0; i < CPU_SETSIZE; i++)
				if (CPU_ISSET(i, &all) && slotof(seen++, c, slots) == slot % c)
					CPU_SET(i, &share);
			pin = sched_setaffinity(0, sizeof share, &share) == 0;
		}
		e = posix_spawn(&pid, prog.c_str(), &fa, &at, av.data(), environ);
		if (pin)
			sched_setaffinity(0, sizeof all, &all);
		posix_spawnattr_destroy(&at);
		posix_spawn_file_actions_destroy(&fa);
		if (e != 0)
			pid = 0;
	}
	if (pid == 0)
		why = strerror(e);
	for (int fd : {dfd, ofd, efd})
		if (fd >= 0)
			::close(fd);
	return pid;
}

Ended wait(const std::vector<intptr_t> &)
{
	Ended e;
	int st = 0;
	pid_t pid = ::waitpid(-1, &st, 0);
	if (pid <= 0)
		return e;
	e.id = pid;
	if (WIFEXITED(st)) {
		e.ok = WEXITSTATUS(st) == 0;
		e.status = std::to_string(WEXITSTATUS(st));
	} else if (WIFSIGNALED(st)) {
		e.signalled = true;
		const char *n = sigabbrev_np(WTERMSIG(st));
		e.status = n ? std::string("SIG") + n : "signal " + std::to_string(WTERMSIG(st));
	}
	return e;
}

void interrupt(const std::vector<intptr_t> &running)
{
	for (intptr_t pid : running)
		kill(static_cast<pid_t>(pid), SIGINT);
}

}  // namespace kvb::sys
