// The search's tables, and its scan one place at a time, the same for
// every processor.
#include "filter/teddy_loop.h"

namespace kv {

namespace {

struct Scalar {
	static constexpr size_t lanes = 1;
	using V = uint8_t;
	struct Table {
		const uint8_t *lo, *hi;
	};
	static Table table(const uint8_t *lo, const uint8_t *hi) { return {lo, hi}; }
	static V load(const char *p) { return static_cast<uint8_t>(*p); }
	static V match(const Table &t, V v) { return t.lo[v & 15] & t.hi[v >> 4]; }
	static V both(V a, V b) { return a & b; }
	static V either(V a, V b) { return static_cast<V>(a | b); }
	static uint32_t nonzero(V v) { return v != 0; }
	static void store(uint8_t *b, V v) { *b = v; }
};

}  // namespace

bool Teddy::has(Kind k) { return k == scalar || simd(k) != nullptr; }

Teddy::Kind Teddy::best() { return has(v256) ? v256 : has(v128) ? v128 : scalar; }

void Teddy::build(const char *const *strs, const uint8_t *lens, const uint8_t *tag,
                  const uint8_t *win, int n, Kind k)
{
	*this = Teddy{};
	for (int s = 0; s < n; s++) {
		// A bucket of its own for each string up to eight, in as many
		// sets of tables as it takes, so that a window's bytes match
		// exactly; a byte the window does not have leaves its bucket at
		// every byte.
		int set = s / 8;
		uint8_t bucket = static_cast<uint8_t>(1u << (s % 8));
		for (int j = 0; j < span; j++) {
			bool any = win[s] + j >= lens[s];
			unsigned c = any ? 0 : static_cast<unsigned char>(strs[s][win[s] + j]);
			for (int h = 0; h < 16; h++) {
				if (any || (c & 15) == static_cast<unsigned>(h))
					lo[set][j][h] |= bucket;
				if (any || c >> 4 == static_cast<unsigned>(h))
					hi[set][j][h] |= bucket;
			}
		}
		for (unsigned b = 0; b < 256; b++)
			if (b & bucket)
				inbuckets[set][b] |= uint32_t{1} << s;
		sets = set + 1;
		len[s] = lens[s];
		tagof[s] = tag[s];
		at[s] = win[s];
		farthest = win[s] > farthest ? win[s] : farthest;
		oftag[tag[s]] |= uint32_t{1} << s;
		memcpy(str[s], strs[s], lens[s]);
		unsigned char m[32] = {};
		memset(m, 0xff, lens[s]);
		memcpy(word[s], str[s], 32);
		memcpy(mask[s], m, 32);
	}
	Scan simdscan = k == scalar ? nullptr : simd(k);
	scan = simdscan ? simdscan : teddyloop<Scalar>;
	used = simdscan ? k : scalar;
}

}  // namespace kv
