#include "run/report.h"

namespace kv {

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
		say(con, "\"%s\"\n", l.typed[i]);
}

void report(Console &con, const FilterSettings &fs)
{
	reportids(con, "processes", fs.pids, fs.npidin, fs.npidex);
	reportids(con, "major events", fs.majors, fs.nmajin, fs.nmajex);
	reportstrs(con, "string(s) which MUST be present:\n", fs.pos);
	reportstrs(con, "string(s) which MUST NOT be present:\n", fs.neg);
}

}  // namespace kv
