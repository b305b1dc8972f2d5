// Event processing: reads the trace, groups its lines into events, drops
// events by the rules, writes the others and keeps the processing log.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "filter/line.h"
#include "filter/log.h"
#include "filter/match.h"
#include "filter/settings.h"
#include "platform/stream.h"
#include "platform/textin.h"
#include "platform/textout.h"
#include "platform/workers.h"

namespace kv {

constexpr int nslots = 64;
constexpr size_t slotsize = 256;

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

class Events : private FillWatch {
public:
	// How a run ended: completed; the input failed to read (all of it
	// that was read is processed); the output failed to write; the
	// temporary file of a long event failed to write or to read back.
	enum Status { ok, readerr, writeerr, spillwrite, spillread };

	// Pieces beyond the slots of an event go to spill.
	Events(const FilterSettings &fs, TextReader &in, TextWriter &out, Log &log,
	       Scratch &spill);

	// Flushes the output after every event written (an interactive
	// output).
	void eventflush(bool on) { flushev = on; }
	// Whether ordinary lines take the fast path (on unless a test wants
	// the other).
	void fastpath(bool on) { fast = on; }
	// Helpers that judge the ordinary lines of each new buffer of input
	// ahead of the loop, which then reads their verdicts. Set before the
	// run; of use when there are many strings to look for.
	void helpers(Workers *w);
	void ticker(Ticker *t) { tk = t; }

	// Processes the whole input.
	Status rdevents();
	int64_t written() const { return nwritten; }

private:
	bool judge(const char *p, size_t n, bool lineend);
	bool hold(const char *p, size_t n);
	bool drop();
	Status rawline(char *p, size_t n);
	void changing() override;
	void filled(char *buf, size_t end) override;
	void claim();
	void passed(size_t next);
	static void markpart(void *ctx, int part, int who);
	void marklines(int k, const char *s);
	void markblock(int k, const char *s);
	uint8_t verdict(const char *t, size_t tn, size_t off, bool whole, bool pos,
	                HeaderScan &hs) const;
	bool apply(uint8_t v);
	bool settle();
	Status prtevent(int64_t count);
	Status replay();

	const FilterSettings &fs;
	TextReader &in;
	TextWriter &out;
	Log &log;
	Scratch &spill;
	bool flushev = false;
	bool fast = true;
	Ticker *tk = nullptr;
	bool posapply;
	bool ids;
	bool tests;  // any test to make on a line
	Matcher match;  // the negative and the positive strings

	EventBuffer eb;
	LineView line;
	HeaderScan hdr;
	bool poshit = false;  // a positive string is in the event
	bool lastlf = true;   // the last piece held ends its line
	// An event of ordinary lines only is held where it was read, raw:
	// rawlen bytes from rawstart in the reader's buffer, until the
	// buffer is to change (settle) or the event ends.
	char *rawstart = nullptr;
	size_t rawlen = 0;
	// The helpers cut each new buffer at line starts into parts. Every
	// run of bytes up to a line feed counts as a line: the verdict on
	// line j of part k is verdicts[bounds[k] + j], so that each part's
	// verdicts lie together.
	static constexpr int maxparts = Workers::maxparts;
	Workers *pool = nullptr;
	std::unique_ptr<uint8_t[]> verdicts;
	char *mbase = nullptr;
	int nparts = 0;        // parts of a full buffer
	int parts = 0;         // parts of this one
	size_t bounds[maxparts + 1] = {};
	int cur = 0;           // the part the loop is in
	size_t curline = 0;    // and the line of it
	bool claimed = false;  // whether that part is judged
	// Each part's header reading and a copy of its line as the tests see
	// it (the reader's buffer is only read there), on cache lines of
	// their own.
	struct alignas(64) Part {
		HeaderScan hdr;
		char line[slotsize];
	};
	Part part[maxparts];
	// Where each helper reads its part again from the source, when the
	// source can: a buffer of input's room for each.
	std::unique_ptr<char[]> copies;
	std::unique_ptr<char[]> sbuf;  // pieces beyond the slots, on their way to spill
	size_t slen = 0;
	bool onfile = false;   // pieces beyond the slots are in spill
	int64_t nwritten = 0;
};

}  // namespace kv
