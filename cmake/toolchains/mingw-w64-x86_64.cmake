# Cross-builds for Windows (x86_64) with Debian's mingw-w64 compilers.
# The posix thread model is the one whose C++ library has std::thread and std::mutex
# (GCC 12's win32 model lacks both); its threads come from winpthreads, linked in
# statically like libstdc++ and libgcc, so the DLLs need nothing but the system's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TARAMIL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TARAMIL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARAMIL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TARAMIL_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TARAMIL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs built here (the test host, taramil2-decode) carry their run-time libraries
# too, so they start on a bare system or under Wine without extra DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
