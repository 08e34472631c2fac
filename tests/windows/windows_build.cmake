# Cross-builds taramil2.dll and the host for both architectures the compilers are there
# for; says SKIPPED when there are none.
#   cmake -DSOURCE_DIR=<project> -DOUTPUT_DIR=<folder> -P windows_build.cmake
set(archs "")
foreach(arch x86_64 i686)
  find_program(compiler_${arch} ${arch}-w64-mingw32-g++-posix)
  if(compiler_${arch})
    list(APPEND archs ${arch})
  else()
    message(STATUS "no ${arch}-w64-mingw32-g++-posix")
  endif()
endforeach()
if(NOT archs)
  message(STATUS "SKIPPED: no mingw-w64 compilers (TARAMIL_WINDOWS=1 tools/setup.sh installs them)")
  return()
endif()
execute_process(COMMAND bash "${SOURCE_DIR}/tools/build-windows.sh" -o "${OUTPUT_DIR}" ${archs}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tools/build-windows.sh failed (${rc})")
endif()
