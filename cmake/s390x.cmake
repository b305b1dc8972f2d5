# IBM Z Linux: a big-endian processor.
set(KV_CROSS_ARCH s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
