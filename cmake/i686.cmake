# 32-bit x86 Linux. An x86-64 kernel runs its programs itself, so the
# tests run natively, through the kernel's own 32-bit calls; on another
# host, configure with -DKV_CROSS_QEMU=qemu-i386.
set(KV_CROSS_ARCH i686)
if(NOT DEFINED KV_CROSS_QEMU)
  set(KV_CROSS_QEMU "")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
