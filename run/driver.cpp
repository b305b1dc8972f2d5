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

int run(int argc, const char *const *argv)
{
	Console &con = console();
	FilterSettings &fs = settings;
	fs.reset();
	int st = cmdpass(fs, argc, argv, con);
	if (st >= 0)
		return st;
	if (fs.input[0] == '\0')
		memcpy(fs.input, definput, sizeof definput);

	std::unique_ptr<File> in = open_input(fs.input);
	if (!in) {
		say(con, "Input trace file \"%s\" failed to open\n", fs.input);
		return exit_io;
	}
	std::unique_ptr<File> out;
	if (fs.output[0] != '\0') {
		out = create_output(fs.output);
		if (!out)
			say(con, "Output file \"%s\" failed to open, stdout used.\n", fs.output);
	}
	bool tostd = !out;
	if (tostd)
		out = std_output();

	report(con, fs);
	say(con, "Please press enter to process formatted trace data\n");
	say(con, "from file \"%s\".", fs.input);
	con.flush();
	// Refused when it is the input or the output: the run goes on
	// without a log.
	std::unique_ptr<File> logf = create_output(logname);
	con.wait();

	TextReader rd(*in);
	TextWriter wr(*out);
	std::unique_ptr<TextWriter> lw;
	if (logf)
		lw = std::make_unique<TextWriter>(*logf);
	std::unique_ptr<Scratch> spill = temp_scratch();
	// A long run shows its progress on a terminal, unless the events
	// themselves go there.
	int64_t insize = in->size();
	Progress prog(con, insize);
	bool showing = err_terminal() && !out->terminal() && insize > progmin;
	Events ev(fs, rd, wr, lw.get(), *spill, showing ? static_cast<Console &>(prog) : con);
	// Standard output on a terminal shows each event at once; files are
	// fully buffered.
	ev.eventflush(tostd && out->terminal());
	if (showing)
		ev.ticker(&prog);
	Events::Status es = ev.rdevents();
	bool wrote = wr.flush();
	ev.endlog();
	prog.clear();

	in->close();
	out->close();
	if (logf)
		logf->close();

	if (es == Events::readerr) {
		say(con, "Input trace file \"%s\" failed to read\n", fs.input);
		return exit_io;
	}
	if (es == Events::spillerr) {
		say(con, "Temporary file for a long event failed to write\n");
		return exit_io;
	}
	if (es == Events::writeerr || !wrote) {
		if (tostd)
			say(con, "Output to stdout failed to write\n");
		else
			say(con, "Output file \"%s\" failed to write\n", fs.output);
		return exit_io;
	}
	say(con, "%lld events found.\n", static_cast<long long>(ev.written()));
	return exit_ok;
}

}  // namespace kv
