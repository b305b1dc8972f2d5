// What is known of an open file: which file it is, its kind and size.
#pragma once
#include <cstdint>

namespace kv {

// Which file a name or descriptor leads to: device and inode, or volume
// serial and file index. Two unknown identities are never the same.
struct FileId {
	uint64_t dev = 0;
	uint64_t ino = 0;
	uint64_t ino2 = 0;  // the rest of a file id of 128 bits
	bool known = false;
	// The volume could not be told (dev is 0): the file ids decide, on
	// the side of caution.
	bool anyvol = false;

	bool same(const FileId &o) const
	{
		return known && o.known && (dev == o.dev || anyvol || o.anyvol) && ino == o.ino &&
		       ino2 == o.ino2;
	}
};

// What is known of an open file, read once when it is opened.
struct FileInfo {
	FileId id;
	bool regular = false;
	bool pipe = false;  // a pipe or FIFO
	int64_t size = -1;  // bytes of a regular file when it was opened
};

}  // namespace kv
