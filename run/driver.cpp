#include "run/driver.h"

#include <cstring>
#include <memory>

#include "cmdline/parse.h"
#include "filter/events.h"
#include "filter/settings.h"
#include "platform/sys.h"
#include "run/progress.h"

namespace kv {

static const char definput[] = "VOSKADER.SAV";
static const int64_t progmin = 64 << 20;  // inputs that get a progress line
static const int relaybufs = 8;             // buffers of a relay
static const size_t relaysize = 256 * 1024;  // bytes of each
static const int maxhelpers = 3;            // threads that judge lines ahead

// Writes one list of numbers of the settings report.
static void reportids(Console &con, const char *what, const int32_t *v, int32_t nin,
                      int32_t nex)
{
	if (nin + nex == 0) {
		say(con, "no %s included or excluded\n", what);
		return;
	}
	say(con, "%s %scluded:", what, nin != 0 ? "in" : "ex");
	for (int32_t i = 0; i < nin + nex; i++)
		say(con, " %x", static_cast<unsigned>(v[i]));
	say(con, "\n");
}

static void reportstrs(Console &con, const char *head, const StringList &l)
{
	if (l.count == 0)
		return;
	say(con, "%s", head);
	for (int32_t i = 0; i < l.count; i++)
		say(con, "\"%s\"\n", l.str[i]);
}

static void report(Console &con, const FilterSettings &fs)
{
	reportids(con, "processes", fs.pids, fs.npidin, fs.npidex);
	reportids(con, "major events", fs.majors, fs.nmajin, fs.nmajex);
	reportstrs(con, "string(s) which MUST be present:\n", fs.pos);
	reportstrs(con, "string(s) which MUST NOT be present:\n", fs.neg);
}

// The files of a run: the input, the output (a file or standard
// output) and the log, when there is one.
struct Files {
	std::unique_ptr<File> in, out, log;
	bool tostd = false;
};

// Opens the input and the output; false after the message that says
// why the run cannot go on.
static bool openfiles(const FilterSettings &fs, Console &con, Files &f)
{
	f.in = open_input(fs.input);
	if (!f.in) {
		say(con, "Input trace file \"%s\" failed to open\n", fs.input);
		return false;
	}
	FileId in = f.in->id();
	if (fs.output[0] != '\0') {
		f.out = open_output(fs.output, {in});
		if (!f.out)
			say(con, "Output file \"%s\" failed to open, stdout used.\n", fs.output);
	}
	f.tostd = !f.out;
	if (f.tostd) {
		f.out = std_output();
		// Writing the events into the trace being read would feed the
		// run its own output for ever.
		if (f.out->id().same(in)) {
			say(con, "Output to stdout is the input trace file \"%s\"\n", fs.input);
			return false;
		}
	}
	return true;
}

// Creates the log unless it is the input or the output; the run goes on
// without it when it cannot be opened, or is a pipe nobody reads.
static void openlog(Files &f)
{
	f.log = open_output(Log::name, {f.in->id(), f.out->id()}, true);
}

// Empties the output file and the log once the run begins, not before
// the wait, where the user may still stop. False when the output cannot
// be emptied; a log that cannot is left alone. Standard output is the
// shell's and stays as it is.
static bool begin(Files &f)
{
	if (f.log && !f.log->empty())
		f.log.reset();
	return f.tostd || f.out->empty();
}

// Whether the strings to look for are many enough for helpers.
static bool heavy(const FilterSettings &fs)
{
	return fs.neg.count + (fs.posapplies() ? fs.pos.count : 0) > 2;
}

// Event processing over the open files; sets the count of events
// written.
static Events::Status process(const FilterSettings &fs, Console &con, Files &f, int64_t &count)
{
	// A long run shows its progress on a terminal, unless the events
	// themselves go there; the progress line is erased before any
	// message.
	int64_t insize = f.in->size();
	Progress prog(con, insize);
	bool showing = err_terminal() && !f.out->terminal() && insize > progmin;
	Console &msgs = showing ? static_cast<Console &>(prog) : con;

	// The output and the log are written by relays, each on a thread
	// of its own, but for an output on a terminal, which shows each
	// event at once.
	bool interactive = f.tostd && f.out->terminal();
	std::unique_ptr<Relay> outrelay, logrelay;
	if (!interactive)
		outrelay = std::make_unique<Relay>(*f.out, relaybufs, relaysize);
	if (f.log)
		logrelay = std::make_unique<Relay>(*f.log, relaybufs, relaysize);

	TextReader rd(*f.in);
	TextWriter wr = outrelay ? TextWriter(*outrelay) : TextWriter(*f.out);
	Log log(logrelay.get(), msgs);
	std::unique_ptr<Scratch> spill = temp_scratch();
	Events ev(fs, rd, wr, log, *spill);
	// Many strings to look for: helpers judge the lines ahead, as many as
	// the machine has room for beside this thread and the relays. Made
	// after the events, the pool ends before them: its helpers use them.
	std::unique_ptr<Workers> pool;
	if (heavy(fs)) {
		int n = Workers::spare(1 + (outrelay ? 1 : 0) + (logrelay ? 1 : 0));
		pool = std::make_unique<Workers>(n < maxhelpers ? n : maxhelpers);
		ev.helpers(pool.get());
	}
	ev.eventflush(interactive);
	if (showing)
		ev.ticker(&prog);
	Events::Status es = ev.rdevents();
	if (!wr.flush() && es == Events::ok)
		es = Events::writeerr;
	log.finish();
	prog.clear();
	count = ev.written();
	return es;
}

// Closes the files; a write error the system kept back can come with
// the output's close.
static Events::Status closefiles(Files &f, Events::Status es)
{
	f.in->close();
	if (!f.out->close() && es == Events::ok)
		es = Events::writeerr;
	if (f.log)
		f.log->close();
	return es;
}

// Tells how the run ended; returns its status.
static int tell(const FilterSettings &fs, Console &con, bool tostd, Events::Status es,
                int64_t count)
{
	switch (es) {
	case Events::ok:
		say(con, "%lld events found.\n", static_cast<long long>(count));
		return exit_ok;
	case Events::readerr:
		say(con, "Input trace file \"%s\" failed to read\n", fs.input);
		break;
	case Events::spillwrite:
		say(con, "Temporary file for a long event failed to write\n");
		break;
	case Events::spillread:
		say(con, "Temporary file for a long event failed to read\n");
		break;
	case Events::writeerr:
		if (tostd)
			say(con, "Output to stdout failed to write\n");
		else
			say(con, "Output file \"%s\" failed to write\n", fs.output);
		break;
	}
	return exit_io;
}

int run(int argc, const char *const *argv)
{
	startup();
	Console &con = console();
	FilterSettings &fs = settings;
	fs.reset();
	switch (cmdpass(fs, argc, argv, con)) {
	case Pass::help:
		return exit_ok;
	case Pass::fatal:
		return exit_parm;
	case Pass::run:
		break;
	}
	if (fs.input[0] == '\0')
		memcpy(fs.input, definput, sizeof definput);

	Files f;
	if (!openfiles(fs, con, f))
		return exit_io;
	report(con, fs);
	say(con, "Please press enter to process formatted trace data\n");
	say(con, "from file \"%s\".", fs.input);
	con.flush();
	openlog(f);
	con.wait();

	int64_t count = 0;
	Events::Status es = begin(f) ? process(fs, con, f, count) : Events::writeerr;
	es = closefiles(f, es);
	return tell(fs, con, f.tostd, es, count);
}

}  // namespace kv
