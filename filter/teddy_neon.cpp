// The search's scan with NEON (every AArch64 processor has it):
// vqtbl1q_u8 looks up sixteen table bytes by sixteen indices, as pshufb
// does.
#include <arm_neon.h>

#include "filter/teddy_loop.h"

namespace kv {

namespace {

struct Neon {
	static constexpr size_t lanes = 16;
	using V = uint8x16_t;
	struct Table {
		V lo, hi;
	};
	static V load(const char *p) { return vld1q_u8(reinterpret_cast<const uint8_t *>(p)); }
	static Table table(const uint8_t *lo, const uint8_t *hi) { return {vld1q_u8(lo), vld1q_u8(hi)}; }
	static V match(const Table &t, V v)
	{
		return vandq_u8(vqtbl1q_u8(t.lo, vandq_u8(v, vdupq_n_u8(15))), vqtbl1q_u8(t.hi, vshrq_n_u8(v, 4)));
	}
	static V both(V a, V b) { return vandq_u8(a, b); }
	static V either(V a, V b) { return vorrq_u8(a, b); }
	static uint32_t nonzero(V v)
	{
		static const uint8_t w[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
		uint8x16_t b = vandq_u8(vtstq_u8(v, v), vld1q_u8(w));
		return static_cast<uint32_t>(vaddv_u8(vget_low_u8(b))) |
		       static_cast<uint32_t>(vaddv_u8(vget_high_u8(b))) << 8;
	}
	static void store(uint8_t *b, V v) { vst1q_u8(b, v); }
};

}  // namespace

Teddy::Scan Teddy::simd(Kind k) { return k == v128 ? scan128 : nullptr; }

size_t Teddy::scan128(const Teddy &td, const char *t, size_t n, size_t from, unsigned want,
                      unsigned &found)
{
	return teddyloop<Neon>(td, t, n, from, want, found);
}

}  // namespace kv
