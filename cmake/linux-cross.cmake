# Cross-compiling for Linux on another processor with Debian's cross
# compilers, for the processor that the including toolchain file names in
# KV_CROSS_ARCH: static executables, which the tests run under qemu-user.
# KV_CROSS_TRIPLE names the compilers and their libraries where that is
# not ARCH-linux-gnu, KV_CROSS_QEMU the emulator where it is not
# qemu-ARCH; an empty KV_CROSS_QEMU runs the tests natively.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${KV_CROSS_ARCH})
if(NOT DEFINED KV_CROSS_TRIPLE)
  set(KV_CROSS_TRIPLE ${KV_CROSS_ARCH}-linux-gnu)
endif()
if(NOT DEFINED KV_CROSS_QEMU)
  set(KV_CROSS_QEMU qemu-${KV_CROSS_ARCH})
endif()
set(CMAKE_C_COMPILER ${KV_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${KV_CROSS_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${KV_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
if(KV_CROSS_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KV_CROSS_QEMU})
endif()
