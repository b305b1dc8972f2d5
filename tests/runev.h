// Runs the event loop on memory streams.
#pragma once
#include <string>

#include "filter/events.h"
#include "support.h"

namespace kvtest {

struct EvRun {
	std::string out, log, msgs;
	long long count;
	kv::Events::Status st;
	size_t spillpeak;
};

// How a run on memory streams is set up.
struct EvOpts {
	size_t chunk = 1 << 20;                   // bytes per read
	size_t readfail = std::string::npos;      // reads fail from here on
	size_t outlimit = std::string::npos;      // output writes fail past this
	size_t loglimit = std::string::npos;      // log writes fail past this
	bool nolog = false;                       // no log at all
	bool spillfail = false;                   // the temporary file fails
	size_t bufsize = 4096;                    // the reader's buffer
	bool threads = false;                     // reading ahead, and the output and the log written, on threads
};

inline EvRun runev(const kv::FilterSettings &fs, const std::string &raw, const EvOpts &o = {})
{
	size_t chunk = o.chunk, readfail = o.readfail, outlimit = o.outlimit, loglimit = o.loglimit;
	bool nolog = o.nolog;
	MemSource src(raw, chunk, readfail);
	kv::TextReader in(src, o.bufsize, o.threads);
	MemSink osink(outlimit), lsink(loglimit);
	// The output and the log each through a relay, with its thread or
	// without.
	kv::Relay orelay(osink, 2, 4096, o.threads);
	kv::TextWriter out(orelay);
	MemSpill spill;
	spill.fail = o.spillfail;
	FakeConsole con;
	kv::Relay lrelay(lsink, 2, 4096, o.threads);
	kv::TextWriter lw(lrelay);
	kv::Log log(nolog ? nullptr : &lw, con);
	EvRun r;
	{
		kv::Events ev(fs, in, out, log, spill);
		r.st = ev.rdevents();
		r.count = ev.written();
	}
	out.flush();
	log.finish();
	r.out = osink.data;
	r.log = lsink.data;
	r.msgs = con.text;
	r.spillpeak = spill.peak;
	return r;
}

// Text with every line feed as CR LF, as the output is written.
inline std::string crlf(const std::string &s)
{
	std::string r;
	for (char c : s) {
		if (c == '\n')
			r += '\r';
		r += c;
	}
	return r;
}

}  // namespace kvtest
