#include "run/driver.h"

#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "cmdline/parse.h"
#include "filter/events.h"
#include "filter/settings.h"
#include "platform/args.h"
#include "platform/files.h"
#include "platform/relay.h"
#include "platform/status.h"
#include "run/exit.h"
#include "run/progress.h"
#include "run/report.h"

namespace kv {

static const char definput[] = "VOSKADER.SAV";
static const int64_t progmin = 64 << 20;  // inputs that get a progress line
static const int relaybufs = 8;             // buffers of a relay
static const size_t relaysize = 256 * 1024;  // bytes of each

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

// The threads of a run beside its own, decided here alone: the output
// and the log are each written behind the loop by a thread of its own,
// where the process may use more than one processor; an output on a
// terminal is written by the loop, which shows each event at once.
struct Threads {
	bool outrelay = false;
	bool logrelay = false;
};

static Threads plan(const Files &f, bool interactive)
{
	Threads t;
	bool spare = processors() > 1;
	t.outrelay = spare && !interactive;
	t.logrelay = spare && f.log != nullptr;
	return t;
}

// The machinery of event processing over the open files, all of it made
// before the run begins, so that a want of memory leaves every file as
// it was. Members end in reverse order: the writers before their
// relays.
struct Machine {
	std::unique_ptr<Progress> prog;
	std::unique_ptr<Relay> outrelay, logrelay;
	std::unique_ptr<TextReader> rd;
	std::unique_ptr<TextWriter> wr;
	std::unique_ptr<Log> log;
	std::unique_ptr<Spill> spill;
	std::unique_ptr<Events> ev;
};

// Makes the machinery, with threads beside this one or without; false
// when memory is short.
static bool setup(const FilterSettings &fs, Console &con, Files &f, Machine &m, bool threads)
{
	try {
		// A long run shows its progress on a terminal, unless the events
		// themselves go there; the progress line is erased before any
		// message.
		int64_t insize = f.in->size();
		StatusLine *line = status_line();
		m.prog = std::make_unique<Progress>(con, insize, line);
		bool showing = line && !f.out->terminal() && insize > progmin;
		Console &msgs = showing ? static_cast<Console &>(*m.prog) : con;
		bool interactive = f.tostd && f.out->terminal();
		Threads t = threads ? plan(f, interactive) : Threads();

		if (!interactive)
			m.outrelay = std::make_unique<Relay>(*f.out, relaybufs, relaysize, t.outrelay);
		if (f.log)
			m.logrelay = std::make_unique<Relay>(*f.log, relaybufs, relaysize, t.logrelay);
		m.rd = std::make_unique<TextReader>(*f.in);
		m.wr = m.outrelay ? std::make_unique<TextWriter>(*m.outrelay)
		                  : std::make_unique<TextWriter>(*f.out);
		m.log = std::make_unique<Log>(m.logrelay.get(), msgs);
		m.spill = temp_spill();
		m.ev = std::make_unique<Events>(fs, *m.rd, *m.wr, *m.log, *m.spill);
		m.ev->eventflush(interactive);
		if (showing)
			m.ev->ticker(m.prog.get());
		return true;
	} catch (const std::bad_alloc &) {
		return false;
	}
}

// How a run ended: its status, the system's code for a failure, and
// the events written.
struct Outcome {
	Events::Status st = Events::ok;
	int code = 0;
	int64_t count = 0;
};

// Event processing.
static Outcome process(Machine &m)
{
	Outcome o;
	o.st = m.ev->rdevents();
	if (!m.wr->flush() && o.st == Events::ok)
		o.st = Events::writeerr;
	m.log->finish();
	m.prog->clear();
	o.count = m.ev->written();
	switch (o.st) {
	case Events::ok:
		break;
	case Events::readerr:
		o.code = m.rd->error();
		break;
	case Events::writeerr:
		o.code = m.wr->error();
		break;
	case Events::spillwrite:
	case Events::spillread:
		o.code = m.spill->error();
		break;
	}
	return o;
}

// Closes the files; a write error the system kept back can come with
// the output's close.
static void closefiles(Files &f, Outcome &o)
{
	f.in->close();
	if (!f.out->close() && o.st == Events::ok) {
		o.st = Events::writeerr;
		o.code = f.out->error();
	}
	if (f.log)
		f.log->close();
}

// Tells how the run ended; returns its status. The messages of failures
// say the system's reason.
static int tell(const FilterSettings &fs, Console &con, bool tostd, const Outcome &o)
{
	const char *why = because(o.code);
	switch (o.st) {
	case Events::ok:
		say(con, "%lld events found.\n", static_cast<long long>(o.count));
		return exit_ok;
	case Events::readerr:
		say(con, "Input trace file \"%s\" failed to read%s\n", fs.input, why);
		break;
	case Events::spillwrite:
		say(con, "Temporary file for a long event failed to write%s\n", why);
		break;
	case Events::spillread:
		say(con, "Temporary file for a long event failed to read%s\n", why);
		break;
	case Events::writeerr:
		// A reader of standard output that went away (a pager that was
		// quit, a head that has its lines) is not told; the status still
		// says that the run is incomplete.
		if (tostd && brokenpipe(o.code))
			break;
		if (tostd)
			say(con, "Output to stdout failed to write%s\n", why);
		else
			say(con, "Output file \"%s\" failed to write%s\n", fs.output, why);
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
	std::vector<std::string> args = arguments(argc, argv);
	std::vector<const char *> av;
	for (const std::string &a : args)
		av.push_back(a.c_str());
	switch (cmdpass(fs, static_cast<int>(av.size()), av.data(), con)) {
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

	Outcome o;
	{
		// The threads' stacks may take the room the buffers need: then
		// the run goes on in this thread alone.
		std::optional<Machine> m;
		m.emplace();
		if (!setup(fs, con, f, *m, true)) {
			m.emplace();
			if (!setup(fs, con, f, *m, false)) {
				say(con, "Not enough memory to run\n");
				return exit_io;
			}
		}
		if (begin(f)) {
			o = process(*m);
		} else {
			o.st = Events::writeerr;
			o.code = f.out->error();
		}
	}
	closefiles(f, o);
	return tell(fs, con, f.tostd, o);
}

}  // namespace kv
