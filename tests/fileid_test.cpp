// Which two file ids are one file: by volume and number, and on a volume
// without a serial by the kind, the times and the final path as well,
// on the side of caution.
#include <gtest/gtest.h>

#include "platform/fileid.h"

namespace kv {
namespace {

constexpr uint32_t disk = 1, device = 2;

FileId id(uint64_t dev, uint64_t ino, uint32_t kind = 0, uint64_t path = 0, uint64_t stamp = 0)
{
	FileId f;
	f.dev = dev;
	f.ino = ino;
	f.kind = kind;
	f.path = path;
	f.stamp = stamp;
	f.known = true;
	return f;
}

struct Case {
	const char *what;
	FileId a, b;
	bool same;
};

TEST(FileId, SameFile)
{
	FileId unknown;
	const Case cases[] = {
	    {"one volume, one number", id(7, 5), id(7, 5), true},
	    {"one volume, other numbers", id(7, 5), id(7, 6), false},
	    {"other volumes", id(7, 5), id(8, 5), false},
	    {"other volumes, one path and times", id(7, 5, disk, 1, 2), id(8, 5, disk, 1, 2), false},
	    {"an unknown file", unknown, unknown, false},
	    {"no serial, other numbers, one path", id(0, 5, disk, 1, 2), id(0, 6, disk, 1, 2), false},
	    {"no serial, nothing else known", id(0, 5), id(0, 5), true},
	    {"no serial on one side, nothing else known", id(0, 5), id(7, 5), true},
	    {"no serial, one path", id(0, 5, disk, 1, 2), id(0, 5, disk, 1, 3), true},
	    {"no serial, other paths, one time: links of one file", id(0, 5, disk, 1, 2),
	     id(0, 5, disk, 3, 2), true},
	    {"no serial, other paths and times", id(0, 5, disk, 1, 2), id(0, 5, disk, 3, 4), false},
	    {"no serial, no paths, one time: inherited", id(0, 5, disk, 0, 2), id(0, 5, disk, 1, 2),
	     true},
	    {"no serial, no path on one side, other times", id(0, 5, disk, 0, 2), id(0, 5, disk, 1, 4),
	     false},
	    {"no serial, a device and a file", id(0, 3, device), id(0, 3, disk, 1, 2), false},
	    {"no serial, devices of other paths", id(0, 3, device, 1), id(0, 3, device, 3), false},
	    {"no serial, a device of no path", id(0, 3, device), id(0, 3, device, 3), true},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(c.a.same(c.b), c.same) << c.what;
		EXPECT_EQ(c.b.same(c.a), c.same) << c.what << ", the other way";
	}
}

}  // namespace
}  // namespace kv
