// Test names from a case's name field: letters and digits, the rest "_".
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace kvtest {

template <class C>
std::string casename(const testing::TestParamInfo<C> &i)
{
	std::string s = i.param.name;
	for (char &ch : s)
		if (!isalnum(static_cast<unsigned char>(ch)))
			ch = '_';
	return s;
}

}  // namespace kvtest
