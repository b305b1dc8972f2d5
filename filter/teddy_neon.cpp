// The prefilter with NEON (every AArch64 processor has it): vqtbl1q_u8
// looks up sixteen table bytes by sixteen indices, as pshufb does; a
// block of 32 places is two registers.
#include <arm_neon.h>

#include "filter/teddy.h"

namespace kv {

// Bit j set where byte j of v is not zero.
static inline uint32_t nonzero(uint8x16_t v)
{
	static const uint8_t w[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
	uint8x16_t b = vandq_u8(vtstq_u8(v, v), vld1q_u8(w));
	return static_cast<uint32_t>(vaddv_u8(vget_low_u8(b))) |
	       static_cast<uint32_t>(vaddv_u8(vget_high_u8(b))) << 8;
}

static inline uint32_t half(const Teddy &td, const char *t)
{
	const uint8x16_t nib = vdupq_n_u8(0x0f);
	uint8x16_t acc = vdupq_n_u8(0xff);
	for (int k = 0; k < 3; k++) {
		uint8x16_t v = vld1q_u8(reinterpret_cast<const uint8_t *>(t + k));
		uint8x16_t l = vqtbl1q_u8(vld1q_u8(td.lo[k]), vandq_u8(v, nib));
		uint8x16_t h = vqtbl1q_u8(vld1q_u8(td.hi[k]), vshrq_n_u8(v, 4));
		acc = vandq_u8(acc, vandq_u8(l, h));
	}
	return nonzero(acc);
}

static inline uint32_t block_neon(const Teddy &td, const char *t)
{
	return half(td, t) | half(td, t + 16) << 16;
}

static uint32_t scan_neon(const Teddy &td, const char *t, size_t n, size_t &i)
{
	for (; i + Teddy::width + Teddy::reach <= n; i += Teddy::width)
		if (uint32_t c = block_neon(td, t + i))
			return c;
	char pad[Teddy::width + Teddy::reach];
	uint32_t mask;
	return Teddy::tail(t, n, i, pad, mask) ? block_neon(td, pad) & mask : 0;
}

bool Teddy::build(const char *const *strs, const uint8_t *lens, int n)
{
	scan = nullptr;
	if (!tables(strs, lens, n))
		return false;
	scan = scan_neon;
	return true;
}

}  // namespace kv
