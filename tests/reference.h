// A second, plain reading of the filter rules on whole lines, to check
// the event loop against: decode the text, split it into lines and
// events, judge each event, and write the kept ones.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "filter/settings.h"

namespace kvtest {

// The text of raw trace bytes, as text-mode reading gives it.
inline std::string decode(const std::string &raw)
{
	std::string s = raw;
	if (!s.empty() && s.back() == '\x1a')
		s.pop_back();
	std::string t;
	for (size_t i = 0; i < s.size(); i++) {
		if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
			continue;
		t += s[i];
	}
	return t;
}

// The number behind a word by " [%4x"; false when it cannot be read.
inline bool refnum(const std::string &line, size_t at, int32_t &v)
{
	std::string rest = line.substr(at);  // stops at a NUL, as the text does
	unsigned u;
	if (sscanf(rest.c_str(), " [%4x", &u) != 1)
		return false;
	v = static_cast<int32_t>(u);
	return true;
}

inline bool has(const std::string &line, const kv::StringList &l)
{
	for (int i = 0; i < l.count; i++)
		if (line.find(std::string(l.str[i], l.len[i])) != std::string::npos)
			return true;
	return false;
}

// Whether a line drops its event.
inline bool refdrop(const kv::FilterSettings &fs, const std::string &line)
{
	if (has(line, fs.neg))
		return true;
	size_t e = line.find("EVENT"), p = line.find("PID"), m = line.find("MAJOR");
	if (e == std::string::npos || p == std::string::npos || m == std::string::npos)
		return false;
	int32_t pid, major;
	if (!refnum(line, p + 3, pid) || !refnum(line, m + 5, major))
		return false;
	return kv::chkids(fs, pid, major) == 1;
}

struct RefResult {
	std::string out;  // with line feeds
	long long count = 0;
};

inline RefResult reference(const kv::FilterSettings &fs, const std::string &raw)
{
	std::string text = decode(raw);
	std::vector<std::string> lines;
	for (size_t i = 0; i < text.size();) {
		size_t lf = text.find('\n', i);
		size_t e = lf == std::string::npos ? text.size() : lf + 1;
		lines.push_back(text.substr(i, e - i));
		i = e;
	}
	RefResult r;
	std::vector<std::string> ev;
	bool dropped = false;
	auto emit = [&] {
		if (!ev.empty() && !dropped) {
			bool pass = !fs.posapplies();
			for (auto &l : ev)
				pass = pass || has(l, fs.pos);
			if (pass) {
				for (auto &l : ev)
					r.out += l;
				if (r.out.back() != '\n')
					r.out += '\n';
				r.out += '\n';
				r.count++;
			}
		}
		ev.clear();
		dropped = false;
	};
	for (auto &l : lines) {
		if (l == "\n") {
			emit();
			continue;
		}
		if (dropped)
			continue;
		if (refdrop(fs, l))
			dropped = true;
		else
			ev.push_back(l);
	}
	emit();
	return r;
}

}  // namespace kvtest
