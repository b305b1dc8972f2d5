// Waiting for another thread that is about to be done: look a while,
// then sleep.
#pragma once
#include <chrono>

#include "platform/cpu.h"

namespace kv {

// Waits until ready() holds or limit has passed; what ready() said last.
template <class F> bool spin(F ready, std::chrono::microseconds limit)
{
	auto until = std::chrono::steady_clock::now() + limit;
	for (;;) {
		for (int i = 0; i < 64; i++) {
			if (ready())
				return true;
			relax();
		}
		if (std::chrono::steady_clock::now() >= until)
			return ready();
	}
}

}  // namespace kv
