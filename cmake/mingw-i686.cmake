# Cross build of the 32-bit Windows plug-in with mingw-w64 (i686), tested
# under Wine. The toolchain's default thread model is win32: threads and locks
# go through our platform layer, never std::thread or std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(TARNZIP_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${TARNZIP_MINGW_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${TARNZIP_MINGW_PREFIX}-g++)
set(CMAKE_RC_COMPILER ${TARNZIP_MINGW_PREFIX}-windres)

# The x86 baseline of every Windows the plug-in's host runs on: SSE2, which
# Windows 8 and later require and every processor that runs 64-bit Windows
# has (the toolchain's own default is the Pentium Pro, without it). SSE2
# gives the compiler XMM registers for 64-bit values and 16-byte copies, so
# the codec loops spill less; tuned for today's processors, not the Pentium 4.
set(TARNZIP_I686_ARCH_FLAGS "-march=pentium4 -mtune=generic -mfpmath=sse")
set(CMAKE_C_FLAGS_INIT "${TARNZIP_I686_ARCH_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${TARNZIP_I686_ARCH_FLAGS}")

set(CMAKE_FIND_ROOT_PATH /usr/${TARNZIP_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Self-contained binaries: libgcc, libstdc++ and every other runtime library
# linked in, so that only Windows system DLLs are imported.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run under Wine, in a private prefix inside the build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
