// The parameter parser: parameters into settings, or the message.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cmdline/parse.h"
#include "support.h"

using kvtest::FakeConsole;

namespace {

TEST(Readhex, Values)
{
	struct {
		const char *s;
		bool ok;
		uint32_t v;
	} cases[] = {
	    {"12", true, 0x12},       {"2c", true, 0x2c},         {"2C", true, 0x2c},
	    {"12zz", true, 0x12},     {"0x1f", true, 0x1f},       {"0X1F", true, 0x1f},
	    {"  \t7", true, 7},       {"+5", true, 5},            {"-1", true, 0xFFFFFFFF},
	    {"-0x10", true, 0xFFFFFFF0}, {"ffffffff", true, 0xFFFFFFFF},
	    {"123456789", true, 0xFFFFFFFF}, {"-123456789", true, 0xFFFFFFFF},
	    {"00000000012", true, 0x12}, {"0xg", true, 0},        {"0", true, 0},
	    {"zz", false, 0},         {"", false, 0},             {"  ", false, 0},
	    {"-", false, 0},          {"x12", false, 0},
	};
	for (auto &c : cases) {
		uint32_t v = 0xdead;
		EXPECT_EQ(kv::readhex(c.s, v), c.ok) << c.s;
		if (c.ok) {
			EXPECT_EQ(v, c.v) << c.s;
		}
	}
}

struct Pass {
	int status;
	std::string msgs;
	kv::FilterSettings fs;
};

Pass pass(std::vector<const char *> args, std::string in = "")
{
	args.insert(args.begin(), "kelvar");
	FakeConsole con(std::move(in));
	Pass p;
	p.fs.reset();
	p.status = kv::cmdpass(p.fs, static_cast<int>(args.size()), args.data(), con);
	p.msgs = con.text;
	return p;
}

std::string ids(const int32_t *v, int32_t n)
{
	std::string s;
	char b[16];
	for (int32_t i = 0; i < n; i++) {
		snprintf(b, sizeof b, " %x", static_cast<unsigned>(v[i]));
		s += b;
	}
	return s;
}

// The settings in a few words, for comparison.
std::string show(const kv::FilterSettings &fs)
{
	std::string s = std::string("in=") + fs.input + " out=" + fs.output;
	if (fs.npidin)
		s += " pin" + ids(fs.pids, fs.npidin);
	if (fs.npidex)
		s += " pex" + ids(fs.pids, fs.npidex);
	if (fs.nmajin)
		s += " min" + ids(fs.majors, fs.nmajin);
	if (fs.nmajex)
		s += " mex" + ids(fs.majors, fs.nmajex);
	for (int i = 0; i < fs.pos.count; i++)
		s += std::string(" =") + fs.pos.str[i];
	for (int i = 0; i < fs.neg.count; i++)
		s += std::string(" !") + fs.neg.str[i];
	return s;
}

const std::string fatal = "Fatal parameter error\n";

struct Case {
	std::vector<const char *> args;
	int status;  // -1: the run goes on
	std::string msgs;
	std::string settings;  // checked when the run goes on
};

const Case cases[] = {
    {{"-IPC", "/ipc"}, -1, "", "in= out= pin c c"},
    {{"/xp2c", "-im10"}, -1, "", "in= out= pex 2c min 10"},
    {{"-ep1", "-Xp2", "/eP3"}, -1, "", "in= out= pex 1 2 3"},
    {{"-em1", "-xM2"}, -1, "", "in= out= mex 1 2"},
    {{"-ip12", "-im10"}, -1, "", "in= out= pin 12 min 10"},
    {{"-ip12zz"}, -1, "", "in= out= pin 12"},
    {{"-ip-1"}, -1, "", "in= out= pin ffffffff"},
    {{"-ip123456789"}, -1, "", "in= out= pin ffffffff"},
    {{"-ip"}, -1, "parameter ip too short, ignored\n", "in= out="},
    {{"-"}, -1, "parameter  too short, ignored\n", "in= out="},
    {{"-ipzz"}, 2, "unable to convert number zz from parameter ipzz\n" + fatal, ""},
    {{"-qq1"}, 2, "unknown parameter qq1\n" + fatal, ""},
    {{"-qqz"}, 2, "unable to convert number z from parameter qqz\n" + fatal, ""},
    {{"-ip12", "-xp13"}, 2, "both include and exclude PID invalid.\n" + fatal, ""},
    {{"-xp12", "-ip13"}, 2, "both include and exclude PID invalid.\n" + fatal, ""},
    {{"-im10", "/Xm11"}, 2, "both include and exclude Major invalid.\n" + fatal, ""},
    {{"-em10", "-im11"}, 2, "both include and exclude Major invalid.\n" + fatal, ""},
    {{"-qq1", "-qqz"}, 2, "unknown parameter qq1\n" + fatal, ""},
    {{"=Protection", "!Thread", "=", "!"}, -1, "", "in= out= =Protection = !Thread !"},
    {{"=two words"}, -1, "", "in= out= =two words"},
    {{"what.now", "-IPC", "/IPD", "-IPE", "MYFILE"}, -1, "", "in=what.now out=MYFILE pin c d e"},
    {{"", "a", "", "b"}, -1, "", "in=a out=b"},
    // once both names are set, a parameter reads as if "-" stood before it
    {{"voskader.sav", "myfile", "ipd", "ip0000e", "ipc"}, -1, "",
     "in=voskader.sav out=myfile pin d e c"},
    {{"a", "b", "ip"}, -1, "parameter ip too short, ignored\n", "in=a out=b"},
    {{"a", "b", "xy1"}, 2, "unknown parameter xy1\n" + fatal, ""},
    {{"a", "b", "xyz"}, 2, "unable to convert number z from parameter xyz\n" + fatal, ""},
    {{"a", "b", "ipq"}, 2, "unable to convert number q from parameter ipq\n" + fatal, ""},
    {{"a", "b", "c", "d"}, -1, "parameter c too short, ignored\nparameter d too short, ignored\n",
     "in=a out=b"},
};

TEST(Cmdpass, Parameters)
{
	for (const Case &c : cases) {
		Pass p = pass(c.args);
		std::string what = c.args[0];
		EXPECT_EQ(p.status, c.status) << what;
		EXPECT_EQ(p.msgs, c.msgs) << what;
		if (c.status < 0) {
			EXPECT_EQ(show(p.fs), c.settings) << what;
		}
	}
}

TEST(Cmdpass, Limits)
{
	std::vector<std::string> store;
	auto many = [&](const std::string &lead, int n) {
		std::vector<const char *> v;
		store.clear();
		store.reserve(static_cast<size_t>(n));
		for (int i = 0; i < n; i++)
			store.push_back(lead + std::to_string(i));
		for (auto &s : store)
			v.push_back(s.c_str());
		return v;
	};
	struct {
		std::string lead, msg;
	} lists[] = {
	    {"-ip", "parameter -ip16 exceeds the limit of 16 PIDs\n"},
	    {"-xp", "parameter -xp16 exceeds the limit of 16 PIDs\n"},
	    {"-im", "parameter -im16 exceeds the limit of 16 Major codes\n"},
	    {"/em", "parameter /em16 exceeds the limit of 16 Major codes\n"},
	    {"=s", "parameter =s16 exceeds the limit of 16 positive strings\n"},
	    {"!s", "parameter !s16 exceeds the limit of 16 negative strings\n"},
	};
	for (auto &l : lists) {
		Pass ok = pass(many(l.lead, 16));
		EXPECT_EQ(ok.status, -1) << l.lead;
		EXPECT_EQ(ok.msgs, "") << l.lead;
		Pass bad = pass(many(l.lead, 17));
		EXPECT_EQ(bad.status, 2) << l.lead;
		EXPECT_EQ(bad.msgs, l.msg + fatal) << l.lead;
	}

	std::string s31 = "=" + std::string(31, 's'), s32 = "!" + std::string(32, 's');
	EXPECT_EQ(pass({s31.c_str()}).status, -1);
	Pass p = pass({s32.c_str()});
	EXPECT_EQ(p.status, 2);
	EXPECT_EQ(p.msgs, "parameter " + s32 + " exceeds the limit of 31 characters for a string\n" + fatal);

	std::string n255(255, 'n'), n256(256, 'n');
	Pass ok = pass({"in", n255.c_str()});
	EXPECT_EQ(ok.status, -1);
	EXPECT_EQ(std::string(ok.fs.output), n255);
	p = pass({n256.c_str()});
	EXPECT_EQ(p.status, 2);
	EXPECT_EQ(p.msgs, "parameter " + n256 + " exceeds the limit of 255 characters for a file name\n" + fatal);
}

TEST(Cmdpass, HelpAloneEndsTheRun)
{
	Pass p = pass({});
	EXPECT_EQ(p.status, 0);
	EXPECT_NE(p.msgs.find("Kelvaro 0.7 reads"), std::string::npos);
}

TEST(Cmdpass, HelpAmongParametersChangesNothing)
{
	for (const char *h : {"?", "-?", "/?", "?xyz", "-?x"}) {
		Pass with = pass({"in", h, "-ip3", "=x"});
		Pass without = pass({"in", "-ip3", "=x"});
		EXPECT_EQ(with.status, -1) << h;
		EXPECT_EQ(show(with.fs), show(without.fs)) << h;
		EXPECT_EQ(std::count(with.msgs.begin(), with.msgs.end(), '<'), 3) << h;
	}
}

}  // namespace
