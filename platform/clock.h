// A clock for measuring runs.
#pragma once
#include <chrono>
#include <cstdint>

namespace kv {

// Milliseconds since a fixed point, never set back.
inline int64_t now_ms()
{
	using namespace std::chrono;
	return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace kv
