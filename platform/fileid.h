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
	// For volumes without a serial (dev 0), where the system has them:
	// the kind of file (disk, device, pipe), and digests of the final
	// path and of the times; 0 when unknown.
	uint64_t path = 0;
	uint64_t stamp = 0;
	uint32_t kind = 0;
	bool known = false;

	bool same(const FileId &o) const
	{
		if (!known || !o.known || ino != o.ino || ino2 != o.ino2)
			return false;
		if (dev != 0 && o.dev != 0)
			return dev == o.dev;
		return !apart(o);
	}

	// Whether two files of one number, one of them on a volume without a
	// serial, are told apart: by their kinds, or by their times, or, for
	// files without times, by their final paths. One path is one file;
	// two paths with the same times may be links of one file, and two
	// files that cannot be told apart are the same.
	bool apart(const FileId &o) const
	{
		if (kind && o.kind && kind != o.kind)
			return true;
		if (path && path == o.path)
			return false;
		if (stamp && o.stamp)
			return stamp != o.stamp;
		return path && o.path;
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
