// kelvar-batch: one run of kelvar per trace, as many at once as there
// are processors, each in a directory of its own that it claims by
// creating it, and a table of the runs at the end.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

#include "batch/sys.h"

namespace kvb {
namespace {

namespace fs = std::filesystem;
using sys::native;

const char *const me = "kelvar-batch";
const char *const events_name = "events.sav";  // the run's standard output
const char *const messages_name = "kelvar.txt";  // and its standard error
const char *const link_name = "trace.sav";  // the trace, where its path is too long
const size_t kelvar_namemax = 255;  // the characters of a file name kelvar takes

const char usage_text[] =
    "usage: kelvar-batch [-j N] [-o OUTDIR] [--kelvar PATH] TRACE|DIR... [-- PARAMETER...]\n";

const char help_text[] =
    "Runs kelvar once on each trace, as many runs at once as there are processors.\n"
    "Each run has a directory of its own, OUTDIR/NAME (NAME: the trace's name without\n"
    ".sav; NAME~2, ~3... where this batch has taken NAME), and runs there as\n"
    "  kelvar TRACE PARAMETER... <null-device >events.sav 2>kelvar.txt\n"
    "so that its debug.dat, and any output file the parameters name, are made there.\n"
    "A DIR stands for every *.sav in it, in any case of letters. At the end a table\n"
    "gives each trace, the status of its run and its events found or its message.\n"
    "\n"
    "  -j, --jobs N        runs at once (default: the number of processors)\n"
    "  -o, --output OUTDIR the runs' directories go here (default: filtered)\n"
    "      --kelvar PATH   the kelvar to run (default: the one beside this command,\n"
    "                      else the one on the path)\n"
    "  -h, --help          show this help\n"
    "      --version       show the version\n"
    "\n"
    "Each run may use its share of the processors alone: one each when there are\n"
    "as many runs at once as processors.\n"
    "A run claims its directory by creating it: a trace whose directory exists\n"
    "already (an earlier batch's, or one running now) is left, and said so.\n"
    "Ctrl-C starts no new run; the runs going on end as kelvar ends.\n"
    "Exit status: 0 when every run succeeded, 1 when any failed or a trace was\n"
    "left, 2 for a usage error.\n";

void say(const std::string &s) { sys::put(2, s); }

int usage(const std::string &why)
{
	say(std::string(me) + ": " + why + "\n" + usage_text + "Try 'kelvar-batch --help'.\n");
	return 2;
}

// A name as a line of the table shows it: control characters escaped.
std::string shown(const std::string &s)
{
	std::string r;
	for (char c : s) {
		unsigned char u = static_cast<unsigned char>(c);
		if (c == '\n')
			r += "\\n";
		else if (c == '\t')
			r += "\\t";
		else if (c == '\r')
			r += "\\r";
		else if (u < 0x20 || u == 0x7f) {
			char b[8];
			snprintf(b, sizeof b, "\\x%02x", u);
			r += b;
		} else
			r += c;
	}
	return r;
}

std::string shown(const fs::path &p) { return shown(sys::text(p.native())); }

template <class C> C lower(C c) { return c >= 'A' && c <= 'Z' ? static_cast<C>(c - 'A' + 'a') : c; }

// Whether a name ends in .sav, in any case of letters.
bool savname(const native &n)
{
	static const char ext[] = ".sav";
	if (n.size() < 4)
		return false;
	for (size_t i = 0; i < 4; i++)
		if (lower(n[n.size() - 4 + i]) != static_cast<native::value_type>(ext[i]))
			return false;
	return true;
}

// A run's directory name: the trace's name without .sav, or the whole
// name where that would leave none.
native runname(const native &file)
{
	if (!savname(file))
		return file;
	native stem = file.substr(0, file.size() - 4);
	if (stem.empty() || stem == fs::path(".").native() || stem == fs::path("..").native())
		return file;
	return stem;
}

std::string bytes(uintmax_t n)
{
	const char *units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
	double v = static_cast<double>(n);
	int u = 0;
	while (v >= 1024 && u < 4) {
		v /= 1024;
		u++;
	}
	char b[32];
	if (u == 0)
		snprintf(b, sizeof b, "%ju B", n);
	else
		snprintf(b, sizeof b, "%.1f %s", v, units[u]);
	return b;
}

struct Options {
	int jobs = 0;
	fs::path outdir = "filtered";
	fs::path shownout;  // the output directory as the user named it
	fs::path kelvar;
	std::vector<native> operands;
	std::vector<native> parameters;
};

// Reads the command line; 0 to go on, else the status to end with.
int options(const std::vector<native> &av, Options &o, bool &done)
{
	done = false;
	auto is = [](const native &a, const char *s) { return a == sys::fromtext(s); };
	for (size_t i = 0; i < av.size(); i++) {
		const native &a = av[i];
		std::string t = sys::text(a);
		if (t == "--") {
			o.parameters.assign(av.begin() + static_cast<std::ptrdiff_t>(i) + 1, av.end());
			break;
		}
		if (a.empty())
			return usage("an empty trace name");
		if (t.size() < 2 || t[0] != '-') {
			o.operands.push_back(a);
			continue;
		}
		if (is(a, "-h") || is(a, "--help")) {
			sys::put(1, std::string(usage_text) + help_text);
			done = true;
			return 0;
		}
		if (is(a, "--version")) {
			sys::put(1, std::string(me) + " " KV_VERSION "\n");
			done = true;
			return 0;
		}
		// An option with a value: -jN, -j N, --jobs=N, --jobs N.
		std::string name, value;
		bool has = false;
		size_t eq = t.find('=');
		if (t.rfind("--", 0) == 0) {
			name = t.substr(0, eq);
			if (eq != std::string::npos) {
				value = t.substr(eq + 1);
				has = true;
			}
		} else {
			name = t.substr(0, 2);
			if (t.size() > 2) {
				value = t.substr(2);
				has = true;
			}
		}
		const char *which = name == "-j" || name == "--jobs"     ? "jobs"
		                    : name == "-o" || name == "--output" ? "output"
		                    : name == "--kelvar"                 ? "kelvar"
		                                                         : nullptr;
		if (!which)
			return usage("unknown option " + shown(t));
		native v;
		if (has) {
			v = sys::fromtext(value);
		} else {
			if (i + 1 >= av.size())
				return usage("option " + name + " needs a value");
			v = av[++i];
			value = sys::text(v);
		}
		if (which[0] == 'j') {
			char *end = nullptr;
			unsigned long n = strtoul(value.c_str(), &end, 10);
			if (value.empty() || *end != '\0' || value[0] == '-' || n == 0 || n > 100000)
				return usage("the runs at once (" + shown(value) + ") must be a number from 1 on");
			o.jobs = static_cast<int>(n);
		} else if (v.empty()) {
			return usage("option " + name + " needs a value");
		} else if (which[0] == 'o') {
			o.outdir = v;
		} else {
			o.kelvar = v;
		}
	}
	return 0;
}

struct Trace {
	fs::path path;  // as the user named it
	std::string name;  // as shown
	uintmax_t size = 0;
	fs::path dir;   // the run's directory
	std::string dirname;  // as shown
	native arg;     // the trace as kelvar gets it
	bool linked = false;
	enum State { waiting, running, ok, failed, left, notrun } state = waiting;
	std::string status = "-";
	std::string events = "-";
	std::string message;
	std::string where;  // the run's directory, where it is not named as the trace
	intptr_t id = 0;
};

// The traces the operands name: a directory stands for its *.sav
// files, as a shell's pattern has them (no hidden names), in order of
// name; so does a name that can only be a directory's (one that ends
// in a separator, . or ..), which fails where there is none; anything
// else is a trace, for kelvar to judge.
bool collect(const std::vector<native> &ops, std::vector<Trace> &out)
{
	for (const native &op : ops) {
		fs::path p(op);
		native leaf = p.filename().native();
		bool dirlike = leaf.empty() || leaf == fs::path(".").native() || leaf == fs::path("..").native();
		std::error_code ec;
		if (!dirlike && !fs::is_directory(p, ec)) {
			Trace t;
			t.path = p;
			out.push_back(t);
			continue;
		}
		std::vector<fs::path> found;
		fs::directory_iterator it(p, ec), end;
		if (ec) {
			say(std::string(me) + ": " + shown(p) + ": " + ec.message() + "\n");
			return false;
		}
		for (; it != end; it.increment(ec)) {
			native n = it->path().filename().native();
			std::error_code e2;
			if (n.empty() || n[0] == '.' || !savname(n) || it->is_directory(e2))
				continue;
			found.push_back(it->path());
		}
		if (ec) {
			say(std::string(me) + ": " + shown(p) + ": " + ec.message() + "\n");
			return false;
		}
		if (found.empty())
			say(std::string(me) + ": no *.sav in " + shown(p) + "\n");
		std::sort(found.begin(), found.end(),
		          [](const fs::path &a, const fs::path &b) { return a.filename() < b.filename(); });
		for (const fs::path &f : found) {
			Trace t;
			t.path = f;
			out.push_back(t);
		}
	}
	for (Trace &t : out) {
		t.name = shown(t.path);
		std::error_code ec;
		uintmax_t n = fs::file_size(t.path, ec);
		t.size = ec ? 0 : n;
	}
	return true;
}

// A progress line on a terminal, drawn again in place.
class Progress {
public:
	explicit Progress(bool shown) : on(shown) {}
	void show(const std::string &s)
	{
		if (!on)
			return;
		std::string line = "\r" + s;
		if (s.size() < drawn)
			line.append(drawn - s.size(), ' ');
		drawn = s.size();
		say(line);
	}
	void clear()
	{
		if (!on || drawn == 0)
			return;
		say("\r" + std::string(drawn, ' ') + "\r");
		drawn = 0;
	}

private:
	bool on;
	size_t drawn = 0;
};

// The last thing a run said: after the prompt, which ends without a
// line feed, its last message. Its messages end in a line feed; one
// inside the trace's name, where a message quotes it, ends none.
std::string lastword(const fs::path &messages, const std::string &prompt, const std::string &name)
{
	std::ifstream in(messages, std::ios::binary);
	std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	size_t at = s.rfind(prompt);
	if (at != std::string::npos)
		s.erase(0, at + prompt.size());
	while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
		s.pop_back();
	const std::string quoted = "\"" + name + "\"";
	size_t from = 0;
	for (size_t i = 0; i < s.size(); i++) {
		if (s.compare(i, quoted.size(), quoted) == 0)
			i += quoted.size() - 1;
		else if (s[i] == '\n')
			from = i + 1;
	}
	return s.substr(from);
}

class Batch {
public:
	Batch(const Options &opts, const fs::path &prog, std::vector<Trace> &list)
	    : o(opts), kelvar(prog), traces(list), progress(sys::terminal())
	{
		for (const Trace &t : traces)
			total += t.size;
	}

	// Runs the traces, each in a slot of its own (a share of the
	// processors) while one is free: the largest first, so that the
	// batch does not end waiting on a big trace started last.
	void run()
	{
		std::vector<Trace *> order;
		for (Trace &t : traces)
			order.push_back(&t);
		std::stable_sort(order.begin(), order.end(),
		                 [](const Trace *a, const Trace *b) { return a->size > b->size; });
		size_t next = 0;
		std::vector<intptr_t> running;
		std::vector<Trace *> slots(static_cast<size_t>(o.jobs), nullptr);
		bool passed = false;
		tick();
		for (;;) {
			for (size_t k = 0; k < slots.size() && next < order.size() && !sys::interrupted();) {
				if (slots[k]) {
					k++;
					continue;
				}
				Trace &t = *order[next++];
				if (begin(t, static_cast<int>(k))) {
					slots[k] = &t;
					running.push_back(t.id);
				} else {
					tick();
				}
			}
			if (running.empty())
				break;
			sys::Ended e = sys::wait(running);
			if (sys::interrupted() && !passed) {
				sys::interrupt(running);
				passed = true;
			}
			if (e.id == 0)
				continue;
			running.erase(std::find(running.begin(), running.end(), e.id));
			for (Trace *&t : slots)
				if (t && t->id == e.id) {
					end(*t, e);
					t = nullptr;
				}
			tick();
		}
		for (; next < order.size(); next++) {
			order[next]->state = Trace::notrun;
			order[next]->message = "not run: interrupted";
		}
		progress.clear();
	}

private:
	// Claims the trace's directory and starts its run; false when the
	// trace is done with already (left, or failed to start).
	bool begin(Trace &t, int slot)
	{
		native name = runname(t.path.filename().native());
		std::error_code ec;
		// A name this batch has claimed for another trace already (one of
		// another directory, or one that differs in case only where the
		// file system does not tell case) is taken again with ~2, ~3...
		bool claimed = false;
		for (int k = 1; !claimed; k++) {
			native suffix = k == 1 ? native() : sys::fromtext("~" + std::to_string(k));
			native fit = sys::fitname(o.outdir, name, suffix);
			t.dir = o.outdir / fit;
			t.dirname = shown(o.shownout / fit);
			claimed = fs::create_directory(t.dir, ec);
			if (claimed && k > 1)
				t.where = "in " + t.dirname;
			if (!claimed && (ec || !ours(t.dir)))
				break;
		}
		if (claimed) {
			made.push_back(t.dir);
		} else {
			t.state = Trace::left;
			t.message = ec && ec != std::errc::file_exists
			                ? "cannot make " + t.dirname + ": " + ec.message()
			                : t.dirname + " exists (an earlier batch's, or one running now)";
			tell("left " + t.name + ": " + t.message);
			return false;
		}
		if (!place(t)) {
			t.state = Trace::failed;
			return false;
		}
		std::vector<native> args{t.arg};
		args.insert(args.end(), o.parameters.begin(), o.parameters.end());
		std::string why;
		t.id = sys::start(kelvar, args, t.dir, t.dir / events_name, t.dir / messages_name, slot, o.jobs, why);
		if (t.id == 0) {
			unlink(t);
			t.state = Trace::failed;
			t.message = "cannot run " + shown(kelvar) + ": " + why;
			tell(t.name + ": " + t.message);
			return false;
		}
		t.state = Trace::running;
		return true;
	}

	// Whether this batch made the directory d, under this name or
	// another that names the same.
	bool ours(const fs::path &d) const
	{
		std::error_code ec;
		for (const fs::path &m : made)
			if (fs::equivalent(d, m, ec))
				return true;
		return false;
	}

	// How kelvar is to be given the trace from the run's directory: a
	// relative path, which begins with no option character (or an
	// absolute one where there is none, another drive); where that is
	// longer than kelvar takes, a link in the run's directory.
	bool place(Trace &t)
	{
		std::error_code ec;
		fs::path rel = fs::relative(t.path, t.dir, ec);
		if (ec || rel.empty()) {
			// A trace that is not there, or a link to nothing: the way
			// to its folder, then its name, for kelvar to say it failed
			// to open.
			fs::path up = t.path.parent_path();
			rel = fs::relative(up.empty() ? fs::path(".") : up, t.dir, ec) / t.path.filename();
			if (ec)
				rel = fs::absolute(t.path, ec);
		}
		native a = rel.native();
		static const std::string lead = "-/=!?";
		auto c = static_cast<std::make_unsigned_t<native::value_type>>(a.empty() ? 0 : a[0]);
		if (c != 0 && c < 128 && lead.find(static_cast<char>(c)) != std::string::npos)
			a = (fs::path(".") / rel).native();
		if (sys::chars(a) <= kelvar_namemax) {
			t.arg = a;
			return true;
		}
		fs::path link = t.dir / link_name;
		fs::path target = fs::absolute(t.path, ec);
		std::error_code e1, e2;
		fs::create_symlink(target, link, e1);
		if (e1)
			fs::create_hard_link(target, link, e2);
		if (e1 && e2) {
			t.message = "its path is longer than kelvar takes, and no link to it could be made in " +
			            t.dirname + ": " + e2.message();
			tell(t.name + ": " + t.message);
			return false;
		}
		t.arg = fs::path(link_name).native();
		t.linked = true;
		return true;
	}

	void unlink(Trace &t)
	{
		std::error_code ec;
		if (t.linked)
			fs::remove(t.dir / link_name, ec);
	}

	void end(Trace &t, const sys::Ended &e)
	{
		unlink(t);
		t.status = e.status;
		std::string arg = sys::text(t.arg);
		std::string last = lastword(t.dir / messages_name, "from file \"" + arg + "\".", arg);
		done += t.size;
		const std::string tail = " events found.";
		bool counted = last.size() > tail.size() &&
		               last.compare(last.size() - tail.size(), tail.size(), tail) == 0 &&
		               last.find_first_not_of("0123456789") == last.size() - tail.size();
		if (e.ok) {
			t.state = Trace::ok;
			if (counted)
				t.events = last.substr(0, last.size() - tail.size());
			return;
		}
		t.state = Trace::failed;
		// A run ended by a signal said nothing of it: the status tells.
		if (!last.empty())
			t.message = shown(last);
		else if (!e.signalled)
			t.message = "no message";
	}

	// A message, with the progress line drawn again below it.
	void tell(const std::string &s)
	{
		progress.clear();
		say(std::string(me) + ": " + s + "\n");
	}

	void tick()
	{
		size_t past = 0;
		for (const Trace &t : traces)
			past += t.state != Trace::waiting && t.state != Trace::running;
		progress.show(std::to_string(past) + " of " + std::to_string(traces.size()) +
		              " traces, " + bytes(done) + " of " + bytes(total));
	}

	const Options &o;
	fs::path kelvar;
	std::vector<Trace> &traces;
	Progress progress;
	uintmax_t total = 0, done = 0;
	std::vector<fs::path> made;  // the run directories this batch made
};

// The table of the runs, and a line of sums.
void table(const std::vector<Trace> &traces)
{
	size_t ws = 6, we = 6;
	auto statusof = [](const Trace &t) {
		switch (t.state) {
		case Trace::left:
			return std::string("left");
		case Trace::notrun:
			return std::string("-");
		default:
			return t.status;
		}
	};
	for (const Trace &t : traces) {
		ws = std::max(ws, statusof(t).size());
		we = std::max(we, t.events.size());
	}
	auto pad = [](const std::string &s, size_t w) { return std::string(w - s.size(), ' ') + s; };
	std::string out = pad("status", ws) + "  " + pad("events", we) + "  trace\n";
	size_t n[6] = {};
	for (const Trace &t : traces) {
		n[t.state]++;
		out += pad(statusof(t), ws) + "  " + pad(t.events, we) + "  " + t.name;
		if (!t.message.empty())
			out += ": " + t.message;
		if (!t.where.empty())
			out += (t.message.empty() ? ": " : " ") + std::string(t.where);
		out += "\n";
	}
	out += std::to_string(traces.size()) + " traces: " + std::to_string(n[Trace::ok]) +
	       " done, " + std::to_string(n[Trace::failed]) + " failed, " +
	       std::to_string(n[Trace::left]) + " left";
	if (n[Trace::notrun])
		out += ", " + std::to_string(n[Trace::notrun]) + " not run";
	out += ".\n";
	sys::put(1, out);
}

int main(int argc, char **argv)
{
	Options o;
	bool done = false;
	int st = options(sys::arguments(argc, argv), o, done);
	if (st != 0 || done)
		return st;
	if (o.operands.empty())
		return usage("no trace named");
	int most = sys::maxjobs();
	if (o.jobs == 0)
		o.jobs = sys::cpus();
	o.jobs = std::min(o.jobs, most);

	fs::path kelvar = o.kelvar.empty() ? sys::kelvar() : sys::command(o.kelvar);
	if (kelvar.empty()) {
		say(std::string(me) + ": " +
		    (o.kelvar.empty() ? std::string("no kelvar beside this command or on the path")
		                      : "no command " + shown(o.kelvar)) +
		    "\n");
		return 2;
	}
	std::vector<Trace> traces;
	if (!collect(o.operands, traces))
		return 2;
	if (traces.empty())
		return usage("no trace to run");
	std::error_code ec;
	fs::create_directories(o.outdir, ec);
	if (ec || !fs::is_directory(o.outdir)) {
		say(std::string(me) + ": cannot make the output directory " + shown(o.outdir) + ": " +
		    (ec ? ec.message() : "not a directory") + "\n");
		return 1;
	}
	o.shownout = o.outdir;
	o.outdir = fs::absolute(o.outdir);

	sys::catchinterrupt();
	Batch(o, kelvar, traces).run();
	table(traces);
	for (const Trace &t : traces)
		if (t.state != Trace::ok)
			return 1;
	return 0;
}

}  // namespace
}  // namespace kvb

int main(int argc, char **argv) { return kvb::main(argc, argv); }
