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
static const int relaybufs = 8;             // buffers of a relay
static const size_t relaysize = 256 * 1024;  // bytes of each, where a thread writes them
static const size_t readsize = 128 * 1024;   // bytes of a read of the input
static const size_t ownsize = 32 * 1024;     // bytes of a buffer the loop reads or writes itself

// An input whose reading thread was left in a read.
static File *heldinput;

// The files of a run: the input, the output (a file or standard
// output) and the log, when there is one.
struct Files {
	std::unique_ptr<File> in, out, log;
	bool tostd = false;
};

// Takes standard output for the events; false after the message when
// it is the input: writing the events into the trace being read would
// feed the run its own output for ever.
static bool usestdout(const FilterSettings &fs, Console &con, Files &f)
{
	f.tostd = true;
	f.out = std_output();
	if (f.out->id().same(f.in->id())) {
		say(con, "Output to stdout is the input trace file \"%s\"\n", fs.input);
		return false;
	}
	return true;
}

// Opens the input and the output; false after the message that says
// why the run cannot go on.
static bool openfiles(const FilterSettings &fs, Console &con, Files &f)
{
	f.in = open_input(fs.input);
	if (!f.in) {
		say(con, "Input trace file \"%s\" failed to open\n", fs.input);
		return false;
	}
	// The wait for Enter would take the start of a trace that is what
	// standard input reads.
	if (f.in->sharesstdin()) {
		say(con, "Input trace file \"%s\" is stdin\n", fs.input);
		return false;
	}
	if (fs.output[0] != '\0') {
		f.out = open_output(fs.output, {f.in->id()});
		if (!f.out)
			say(con, "Output file \"%s\" failed to open, stdout used.\n", fs.output);
	}
	f.tostd = !f.out;
	return !f.tostd || usestdout(fs, con, f);
}

// Creates the log unless it is the input or the output; the run goes on
// without it when it cannot be opened, or is a pipe nobody reads.
static void openlog(Files &f)
{
	f.log = open_output(Log::name, {f.in->id(), f.out->id()}, true);
}

// The machinery of event processing over the open files, all of it made
// before the run begins, so that a want of memory leaves every file as
// it was. Members end in reverse order: the writers before their
// relays.
struct Machine {
	std::unique_ptr<Progress> prog;
	std::unique_ptr<Relay> outrelay, logrelay;
	std::unique_ptr<TextReader> rd;
	std::unique_ptr<TextWriter> wr, logwr;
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
		m.prog = std::make_unique<Progress>(con, f.in->size(),
		                                    f.out->terminal() ? nullptr : status_line());
		bool showing = m.prog->drawing();
		Console &msgs = showing ? static_cast<Console &>(*m.prog) : con;
		// The threads of a run beside its own, decided here alone: where
		// the process may use more than one processor, the output and
		// the log are each written behind the loop by a thread of its
		// own, and, where there is a log, the input read ahead of it by
		// another; but an output on a terminal is written by the loop,
		// which shows each event at once. Without a log the loop reads
		// for itself: it keeps up with the reads then, and a handover of
		// each buffer to it from another processor costs more than the
		// overlap gives.
		//
		// A buffer the loop reads or writes itself is small, to stay in
		// its processor's cache (which pays where runs share the machine,
		// as a batch's do), but for reads without a log: there they are
		// most of the run's work, and fewer pay more.
		bool interactive = f.tostd && f.out->terminal();
		bool behind = threads && processors() > 1, ahead = behind && f.log;
		auto writer = [](File &to, bool thread) {
			return std::make_unique<Relay>(to, relaybufs, thread ? relaysize : ownsize, thread);
		};
		m.outrelay = writer(*f.out, behind && !interactive);
		if (f.log)
			m.logrelay = writer(*f.log, behind);
		m.rd = std::make_unique<TextReader>(*f.in, ahead || !f.log ? readsize : ownsize, ahead);
		m.wr = std::make_unique<TextWriter>(*m.outrelay);
		if (f.log)
			m.logwr = std::make_unique<TextWriter>(*m.logrelay);
		m.log = std::make_unique<Log>(m.logwr.get(), msgs);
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

// Makes the machinery, with threads or, when their stacks take the room
// the buffers need, in this thread alone; false after the message when
// memory is short even so.
static bool build(const FilterSettings &fs, Console &con, Files &f, std::optional<Machine> &m)
{
	m.emplace();
	if (setup(fs, con, f, *m, true))
		return true;
	m.emplace();
	if (setup(fs, con, f, *m, false))
		return true;
	say(con, "Not enough memory to run\n");
	return false;
}

// Makes the machinery, then empties the output file and the log,
// whatever they hold now: once the run begins, not at the open, where
// the user may still stop, and not only when they held bytes at the
// open, for another program may have written to them since. A log that
// cannot be emptied is dropped; an output that cannot be is given up for
// standard output, as one that cannot be created. Standard output is the
// shell's and stays as it is. False after the message when the run
// cannot go on.
static bool begin(const FilterSettings &fs, Console &con, Files &f, std::optional<Machine> &m)
{
	if (!build(fs, con, f, m))
		return false;
	bool logok = !f.log || f.log->empty();
	bool outok = f.tostd || f.out->empty();
	if (logok && outok)
		return true;
	// The machinery writes to the files it was made for.
	m.reset();
	if (!logok)
		f.log.reset();
	if (!outok) {
		say(con, "Output file \"%s\" failed to open, stdout used.\n", fs.output);
		if (!usestdout(fs, con, f))
			return false;
		if (f.log && f.log->id().same(f.out->id()))
			f.log.reset();
	}
	return build(fs, con, f, m);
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
	if (f.in)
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
		std::optional<Machine> m;
		if (!begin(fs, con, f, m))
			return exit_io;
		o = process(*m);
		// A read of the input that is still held (a file system that
		// stalls) is not waited for: its thread ends with the process,
		// and the input stays open for it until then.
		if (m->rd->letgo())
			heldinput = f.in.release();
	}
	closefiles(f, o);
	return tell(fs, con, f.tostd, o);
}

}  // namespace kv
