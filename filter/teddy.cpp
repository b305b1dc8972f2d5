// The prefilter's tables, the same for every processor.
#include "filter/teddy.h"

namespace kv {

bool Teddy::tables(const char *const *strs, const uint8_t *lens, int n)
{
	for (int i = 0; i < n; i++)
		if (lens[i] < 3)
			return false;
	for (int k = 0; k < 3; k++)
		for (int j = 0; j < 32; j++)
			lo[k][j] = hi[k][j] = 0;
	for (int i = 0; i < n; i++) {
		uint8_t bucket = static_cast<uint8_t>(1u << (i % 8));
		for (int k = 0; k < 3; k++) {
			unsigned c = static_cast<unsigned char>(strs[i][k]);
			lo[k][c & 15] |= bucket;
			lo[k][16 + (c & 15)] |= bucket;
			hi[k][c >> 4] |= bucket;
			hi[k][16 + (c >> 4)] |= bucket;
		}
	}
	return true;
}

}  // namespace kv
