#include "cmdline/parse.h"

#include <cctype>
#include <cstring>

#include "filter/chars.h"

#include "cmdline/help.h"
#include "platform/args.h"

namespace kv {

bool readhex(const char *s, uint32_t &v)
{
	while (isws(*s))
		s++;
	bool neg = *s == '-';
	if (*s == '+' || *s == '-')
		s++;
	if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && hexval(s[2]) >= 0)
		s += 2;
	uint64_t mag = 0;
	bool digits = false;
	for (int d; (d = hexval(*s)) >= 0; s++) {
		digits = true;
		if (mag <= 0xFFFFFFFFu)
			mag = mag * 16 + static_cast<uint64_t>(d);
	}
	if (!digits)
		return false;
	if (mag > 0xFFFFFFFFu)
		v = 0xFFFFFFFFu;
	else
		v = neg ? 0u - static_cast<uint32_t>(mag) : static_cast<uint32_t>(mag);
	return true;
}

// Adds a number to a list that serves for include or for exclude.
static int addid(int32_t *list, int32_t &mine, int32_t other, uint32_t v,
                 const char *what, const char *limit, const char *parm, Console &con)
{
	if (other != 0) {
		say(con, "both include and exclude %s invalid.\n", what);
		return 1;
	}
	if (mine >= maxids) {
		say(con, "parameter %s exceeds the limit of %d %s\n", parm, maxids, limit);
		return 1;
	}
	list[mine++] = static_cast<int32_t>(v);
	return 0;
}

// Reads an option: opt is the text behind the lead character.
static int option(FilterSettings &fs, const char *parm, const char *opt, Console &con)
{
	if (opt[0] == '?')
		return prthelp(con);
	if (strlen(opt) < 3) {
		say(con, "parameter %s too short, ignored\n", opt);
		return 0;
	}
	static const char *const codes[] = {"ip", "ep", "xp", "im", "em", "xm"};
	int code = -1;
	for (int i = 0; i < 6 && code < 0; i++)
		if (tolower(static_cast<unsigned char>(opt[0])) == codes[i][0] &&
		    tolower(static_cast<unsigned char>(opt[1])) == codes[i][1])
			code = i;
	uint32_t v;
	if (!readhex(opt + 2, v)) {
		say(con, "unable to convert number %s from parameter %s\n", opt + 2, opt);
		return 1;
	}
	switch (code) {
	case 0:
		return addid(fs.pids, fs.npidin, fs.npidex, v, "PID", "PIDs", parm, con);
	case 1:
	case 2:
		return addid(fs.pids, fs.npidex, fs.npidin, v, "PID", "PIDs", parm, con);
	case 3:
		return addid(fs.majors, fs.nmajin, fs.nmajex, v, "Major", "Major codes", parm, con);
	case 4:
	case 5:
		return addid(fs.majors, fs.nmajex, fs.nmajin, v, "Major", "Major codes", parm, con);
	default:
		say(con, "unknown parameter %s\n", opt);
		return 1;
	}
}

static int addstr(StringList &list, const char *parm, const char *kind, Console &con)
{
	// The bytes the string has in a trace, which may differ from the
	// text typed (another code page); a character the trace cannot hold
	// would match something else, so it is refused.
	char bytes[utf8max(strmax) + 1];
	size_t n;
	if (!tracebytes(parm + 1, strlen(parm + 1), bytes, sizeof bytes, n)) {
		say(con, "parameter %s holds a character that the trace's code page has not\n", parm);
		return 1;
	}
	if (n > strmax || strlen(parm + 1) > utf8max(strmax)) {
		say(con, "parameter %s exceeds the limit of %d characters for a string\n", parm,
		    static_cast<int>(strmax));
		return 1;
	}
	if (!list.add(bytes, n, parm + 1)) {
		say(con, "parameter %s exceeds the limit of %d %s strings\n", parm, maxstrs, kind);
		return 1;
	}
	return 0;
}

static int setname(char *name, const char *parm, Console &con)
{
	size_t n = strlen(parm);
	if (n > utf8max(namemax) || textchars(parm, n) > namemax) {
		say(con, "parameter %s exceeds the limit of %d characters for a file name\n", parm,
		    static_cast<int>(namemax));
		return 1;
	}
	memcpy(name, parm, n + 1);
	return 0;
}

int doparm(FilterSettings &fs, const char *parm, Console &con)
{
	switch (parm[0]) {
	case '!':
		return addstr(fs.neg, parm, "negative", con);
	case '=':
		return addstr(fs.pos, parm, "positive", con);
	case '?':
		return prthelp(con);
	case '-':
	case '/':
		return option(fs, parm, parm + 1, con);
	default:
		if (fs.input[0] == '\0')
			return setname(fs.input, parm, con);
		if (fs.output[0] == '\0')
			return setname(fs.output, parm, con);
		// Both names are set: read it as if "-" stood before it.
		return option(fs, parm, parm, con);
	}
}

Pass cmdpass(FilterSettings &fs, int argc, const char *const *argv, Console &con)
{
	if (argc < 2) {
		prthelp(con);
		return Pass::help;
	}
	for (int i = 1; i < argc; i++) {
		if (doparm(fs, argv[i], con) != 0) {
			say(con, "Fatal parameter error\n");
			return Pass::fatal;
		}
	}
	return Pass::run;
}

}  // namespace kv
