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

using kv::Pass;
const Pass go = Pass::run, stop = Pass::fatal;

struct Result {
	Pass status;
	std::string msgs;
	kv::FilterSettings fs;
};

Result pass(std::vector<const char *> args, std::string in = "")
{
	args.insert(args.begin(), "kelvar");
	FakeConsole con(std::move(in));
	Result p;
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
	Pass status;
	std::string msgs;
	std::string settings;  // checked when the run goes on
};

const Case cases[] = {
    {{"-IPC", "/ipc"}, go, "", "in= out= pin c c"},
    {{"/xp2c", "-im10"}, go, "", "in= out= pex 2c min 10"},
    {{"-ep1", "-Xp2", "/eP3"}, go, "", "in= out= pex 1 2 3"},
    {{"-em1", "-xM2"}, go, "", "in= out= mex 1 2"},
    {{"-ip12", "-im10"}, go, "", "in= out= pin 12 min 10"},
    {{"-ip12zz"}, go, "", "in= out= pin 12"},
    {{"-ip-1"}, go, "", "in= out= pin ffffffff"},
    {{"-ip123456789"}, go, "", "in= out= pin ffffffff"},
    {{"-ip"}, go, "parameter ip too short, ignored\n", "in= out="},
    {{"-"}, go, "parameter  too short, ignored\n", "in= out="},
    {{"-ipzz"}, stop, "unable to convert number zz from parameter ipzz\n" + fatal, ""},
    {{"-qq1"}, stop, "unknown parameter qq1\n" + fatal, ""},
    {{"-qqz"}, stop, "unable to convert number z from parameter qqz\n" + fatal, ""},
    {{"-ip12", "-xp13"}, stop, "both include and exclude PID invalid.\n" + fatal, ""},
    {{"-xp12", "-ip13"}, stop, "both include and exclude PID invalid.\n" + fatal, ""},
    {{"-im10", "/Xm11"}, stop, "both include and exclude Major invalid.\n" + fatal, ""},
    {{"-em10", "-im11"}, stop, "both include and exclude Major invalid.\n" + fatal, ""},
    {{"-qq1", "-qqz"}, stop, "unknown parameter qq1\n" + fatal, ""},
    {{"=Protection", "!Thread", "=", "!"}, go, "", "in= out= =Protection = !Thread !"},
    {{"=two words"}, go, "", "in= out= =two words"},
    {{"what.now", "-IPC", "/IPD", "-IPE", "MYFILE"}, go, "", "in=what.now out=MYFILE pin c d e"},
    {{"", "a", "", "b"}, go, "", "in=a out=b"},
    // once both names are set, a parameter reads as if "-" stood before it
    {{"voskader.sav", "myfile", "ipd", "ip0000e", "ipc"}, go, "",
     "in=voskader.sav out=myfile pin d e c"},
    {{"a", "b", "ip"}, go, "parameter ip too short, ignored\n", "in=a out=b"},
    {{"a", "b", "xy1"}, stop, "unknown parameter xy1\n" + fatal, ""},
    {{"a", "b", "xyz"}, stop, "unable to convert number z from parameter xyz\n" + fatal, ""},
    {{"a", "b", "ipq"}, stop, "unable to convert number q from parameter ipq\n" + fatal, ""},
    {{"a", "b", "c", "d"}, go, "parameter c too short, ignored\nparameter d too short, ignored\n",
     "in=a out=b"},
};

TEST(Cmdpass, Parameters)
{
	for (const Case &c : cases) {
		Result p = pass(c.args);
		std::string what = c.args[0];
		EXPECT_EQ(p.status, c.status) << what;
		EXPECT_EQ(p.msgs, c.msgs) << what;
		if (c.status == go) {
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
		Result ok = pass(many(l.lead, 16));
		EXPECT_EQ(ok.status, go) << l.lead;
		EXPECT_EQ(ok.msgs, "") << l.lead;
		Result bad = pass(many(l.lead, 17));
		EXPECT_EQ(bad.status, stop) << l.lead;
		EXPECT_EQ(bad.msgs, l.msg + fatal) << l.lead;
	}

	std::string s31 = "=" + std::string(31, 's'), s32 = "!" + std::string(32, 's');
	EXPECT_EQ(pass({s31.c_str()}).status, go);
	Result p = pass({s32.c_str()});
	EXPECT_EQ(p.status, stop);
	EXPECT_EQ(p.msgs, "parameter " + s32 + " exceeds the limit of 31 characters for a string\n" + fatal);

	std::string n255(255, 'n'), n256(256, 'n');
	Result ok = pass({"in", n255.c_str()});
	EXPECT_EQ(ok.status, go);
	EXPECT_EQ(std::string(ok.fs.output), n255);
	p = pass({n256.c_str()});
	EXPECT_EQ(p.status, stop);
	EXPECT_EQ(p.msgs, "parameter " + n256 + " exceeds the limit of 255 characters for a file name\n" + fatal);
}

TEST(Cmdpass, HelpAloneEndsTheRun)
{
	Result p = pass({});
	EXPECT_EQ(p.status, Pass::help);
	EXPECT_NE(p.msgs.find("Kelvaro 0.7 reads"), std::string::npos);
}

TEST(Cmdpass, HelpAmongParametersChangesNothing)
{
	for (const char *h : {"?", "-?", "/?", "?xyz", "-?x"}) {
		Result with = pass({"in", h, "-ip3", "=x"});
		Result without = pass({"in", "-ip3", "=x"});
		EXPECT_EQ(with.status, go) << h;
		EXPECT_EQ(show(with.fs), show(without.fs)) << h;
		EXPECT_EQ(std::count(with.msgs.begin(), with.msgs.end(), '<'), 3) << h;
	}
}

}  // namespace
