// Replays fuzz inputs through a fuzz target's entry, without libFuzzer:
// every file of the directories given, in name order. A target that
// finds a fault aborts, and the test fails with the file's name shown.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int main(int argc, char **argv)
{
	namespace fs = std::filesystem;
	std::vector<fs::path> files;
	for (int i = 1; i < argc; i++)
		for (const auto &e : fs::directory_iterator(argv[i]))
			if (e.is_regular_file())
				files.push_back(e.path());
	std::sort(files.begin(), files.end());
	for (const auto &f : files) {
		std::ifstream in(f, std::ios::binary);
		std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		fprintf(stderr, "%s\n", f.string().c_str());
		LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(s.data()), s.size());
	}
	printf("%zu inputs replayed\n", files.size());
	return files.empty() ? 1 : 0;
}
