# Cross-builds for Windows (i686) with Debian's mingw-w64 compilers.
# The posix thread model is the one whose C++ library has std::thread and std::mutex
# (GCC 12's win32 model lacks both); its threads come from winpthreads, linked in
# statically like libstdc++ and libgcc, so the DLLs need nothing but the system's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(TARAMIL_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${TARAMIL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARAMIL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TARAMIL_MINGW_TRIPLE}-windres)

# SSE2 for the vector code and for float arithmetic (x87's wider intermediates would
# round differently from the 64-bit build); every CPU that runs a supported Windows has
# it. Callers on 32-bit Windows (the host's threads, the system's callbacks) only keep
# the stack 4-byte aligned, so functions that need 16 bytes realign it themselves.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mincoming-stack-boundary=2")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mincoming-stack-boundary=2")

set(CMAKE_FIND_ROOT_PATH /usr/${TARAMIL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs built here (the test host, taramil2-decode) carry their run-time libraries
# too, so they start on a bare system or under Wine without extra DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
