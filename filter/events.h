// Event processing: reads the trace, groups its lines into events, drops
// events by the rules, writes the others and keeps the processing log.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "filter/line.h"
#include "filter/log.h"
#include "filter/rule.h"
#include "filter/settings.h"
#include "platform/stream.h"
#include "platform/textin.h"
#include "platform/textout.h"

namespace kv {

constexpr int nslots = 64;
constexpr size_t slotsize = 256;  // a piece of text and its terminator

// The event being read: its first pieces, and what it has come to.
struct EventBuffer {
	char slot[nslots][slotsize];
	uint16_t len[nslots];
	int64_t state;  // pieces held, or -1 for a dropped event
};

// Told now and then how far the input has been read.
class Ticker {
public:
	virtual ~Ticker() = default;
	virtual void tick(uint64_t bytes) = 0;
};

class Events {
public:
	// How a run ended: completed; the input failed to read (all of it
	// that was read is processed); the output failed to write; the
	// temporary file of a long event failed to write or to read back.
	enum Status { ok, readerr, writeerr, spillwrite, spillread };

	// Pieces beyond the slots of an event go to spill.
	Events(const FilterSettings &fs, TextReader &in, TextWriter &out, Log &log,
	       Spill &spill);
	~Events();

	// Flushes the output after every event written (an interactive
	// output).
	void eventflush(bool on) { flushev = on; }
	void ticker(Ticker *t) { tk = t; }

	// Processes the whole input.
	Status rdevents();
	int64_t written() const { return nwritten; }

private:
	Status piece(char *p, size_t n, bool lf, bool last);
	bool judged(char *p, size_t n, bool lf, bool last);
	bool hold(const char *p, size_t n, bool lf);
	bool drop();
	bool carry();
	bool settle();
	bool apply(uint8_t v);
	Status prtevent(int64_t count);
	Status replay();

	TextReader &in;
	TextWriter &out;
	Log &log;
	Spill &spill;
	bool flushev = false;
	Ticker *tk = nullptr;
	LineRule rule;
	LineFeeds lfs;  // the window's line ends
	// The first places in the reader's window, from the lines judged
	// last on, where a string and where "PID" starts: the lines before
	// both need no test. Null when it is to be found anew (the window
	// moved).
	const char *cand[2] = {};

	EventBuffer eb;
	LineView line;
	HeaderScan hdr;
	bool start = true;    // the next piece begins a line
	bool poshit = false;  // a positive string is in the event
	bool lastlf = true;   // the last piece held ends its line
	// An event is held where it was read while its bytes are those it is
	// written as (its lines end in CR LF): rawlen bytes from rawstart in
	// the reader's window, which keeps them as it moves on (carry), until
	// the event ends or they go into the slots (settle).
	char *rawstart = nullptr;
	size_t rawlen = 0;
	std::unique_ptr<char[]> sbuf;  // pieces beyond the slots, on their way to spill
	bool looked;  // the reader's look finds the strings in each read
	size_t slen = 0;
	bool onfile = false;   // pieces beyond the slots are in spill
	int64_t nwritten = 0;
};

}  // namespace kv
