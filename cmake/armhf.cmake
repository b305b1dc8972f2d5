# 32-bit ARM Linux with the hardware floating-point calls (armhf).
set(KV_CROSS_ARCH arm)
set(KV_CROSS_TRIPLE arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
