// Fuzzes the parameter parser: the input, split at NUL bytes, is the
// argument vector. The pass must end in one of its statuses and leave
// settings within their limits.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cmdline/parse.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::vector<std::string> args{"kelvar"};
	std::string cur;
	for (size_t i = 0; i < size; i++) {
		if (data[i] == 0) {
			args.push_back(cur);
			cur.clear();
		} else {
			cur += static_cast<char>(data[i]);
		}
	}
	if (size > 0)
		args.push_back(cur);
	std::vector<const char *> argv;
	for (auto &a : args)
		argv.push_back(a.c_str());

	kv::FilterSettings fs;
	fs.reset();
	kvtest::FakeConsole con;
	kv::Pass st = kv::cmdpass(fs, static_cast<int>(argv.size()), argv.data(), con);
	if ((st == kv::Pass::fatal) != (con.text.find("Fatal parameter error\n") != std::string::npos))
		abort();
	bool okcounts = fs.npidin >= 0 && fs.npidex >= 0 && fs.nmajin >= 0 && fs.nmajex >= 0 &&
	                fs.npidin + fs.npidex <= kv::maxids && fs.nmajin + fs.nmajex <= kv::maxids &&
	                (fs.npidin == 0 || fs.npidex == 0) && (fs.nmajin == 0 || fs.nmajex == 0) &&
	                fs.pos.count <= kv::maxstrs && fs.neg.count <= kv::maxstrs;
	if (!okcounts || strlen(fs.input) > kv::namemax || strlen(fs.output) > kv::namemax)
		abort();
	for (int i = 0; i < fs.pos.count; i++)
		if (fs.pos.len[i] > kv::strmax)
			abort();
	return 0;
}
