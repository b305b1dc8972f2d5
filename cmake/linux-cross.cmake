# Cross-compiling for Linux on another processor with Debian's cross
# compilers, for the processor that the including toolchain file names in
# KV_CROSS_ARCH: static executables, which the tests run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${KV_CROSS_ARCH})
set(CMAKE_C_COMPILER ${KV_CROSS_ARCH}-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER ${KV_CROSS_ARCH}-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${KV_CROSS_ARCH}-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${KV_CROSS_ARCH})
