# Installs the build into PREFIX, checks what lands where, and starts the installed
# player for a moment: it must come up, find libtaramil2.so beside itself, and keep
# running until it is told to stop. With INSTALLED, PREFIX already holds the player
# (the unpacked Debian packages, say) and only the checks run.
#   cmake -DBUILD_DIR=<build> -DPREFIX=<scratch prefix> -P install_test.cmake
#   cmake -DINSTALLED=ON -DPREFIX=<installed prefix> -P install_test.cmake
if(NOT PREFIX OR (NOT INSTALLED AND NOT BUILD_DIR))
  message(FATAL_ERROR "PREFIX and BUILD_DIR (or INSTALLED) must be set")
endif()

if(NOT INSTALLED)
  file(REMOVE_RECURSE "${PREFIX}")
  execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "install failed (${rc}):\n${out}\n${err}")
  endif()
endif()

set(app_dir "${PREFIX}/lib/orvaneplayer")
foreach(f "${app_dir}/orvaneplayer" "${app_dir}/libtaramil2.so"
          "${PREFIX}/share/applications/orvaneplayer.desktop"
          "${PREFIX}/share/icons/hicolor/32x32/apps/orvaneplayer.png"
          "${PREFIX}/share/icons/hicolor/128x128/apps/orvaneplayer.png")
  if(NOT EXISTS "${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

set(launcher "${PREFIX}/bin/orvaneplayer")
if(NOT IS_SYMLINK "${launcher}")
  message(FATAL_ERROR "no launcher link: ${launcher}")
endif()
file(REAL_PATH "${launcher}" target)
file(REAL_PATH "${app_dir}/orvaneplayer" expected)
if(NOT target STREQUAL expected)
  message(FATAL_ERROR "the launcher points at ${target}, not ${expected}")
endif()

file(READ "${PREFIX}/share/applications/orvaneplayer.desktop" desktop)
foreach(line "Exec=orvaneplayer %f" "Icon=orvaneplayer" "MimeType=audio/mpeg;audio/x-mp2;")
  string(FIND "${desktop}" "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the desktop entry lacks '${line}'")
  endif()
endforeach()

# Started through the launcher, from another folder, with nothing on the library path:
# the engine must be found by the program's own run path. The loader's trace names
# every library it initialises.
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env --unset=LD_LIBRARY_PATH LD_DEBUG=files
          timeout -k 3 4 "${launcher}"
  WORKING_DIRECTORY "${PREFIX}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 124)
  message(FATAL_ERROR "the installed player did not keep running (exit ${rc}):\n${out}\n${err}")
endif()
string(FIND "${err}" "calling init: ${app_dir}/libtaramil2.so" at)
if(at LESS 0)
  message(FATAL_ERROR "the installed player did not load ${app_dir}/libtaramil2.so")
endif()
# Every error the player shows in a box is also written as "Orvane Player: <text>".
string(FIND "${err}" "Orvane Player: " at)
if(NOT at LESS 0)
  string(SUBSTRING "${err}" ${at} 200 shown)
  message(FATAL_ERROR "the installed player reported an error: ${shown}")
endif()
message(STATUS "installed player ran from ${app_dir}")

# A file named on the command line is opened as eject opens one: a file that is not
# there reaches the engine, which refuses it, and the refusal is shown.
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env --unset=LD_LIBRARY_PATH
          timeout -k 3 4 "${launcher}" "${PREFIX}/no such file.mp3"
  WORKING_DIRECTORY "${PREFIX}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(FIND "${err}" "Orvane Player: Stream failure!" at)
if(NOT rc EQUAL 124 OR at LESS 0)
  message(FATAL_ERROR "the installed player did not try the file on its command line (exit ${rc}):\n${err}")
endif()

# While a file plays, the player still ends on SIGTERM (timeout's 124; 137 would mean it
# had to be killed). Without a sound device in the engine build the play fails with a
# message, and the check still holds.
set(stream "${VECTORS_DIR}/l2-fl11.bit")
if(VECTORS_DIR AND EXISTS "${stream}")
  set(song "${PREFIX}/song.mp2")
  set(copies "")
  foreach(i RANGE 1 20)
    list(APPEND copies "${stream}")
  endforeach()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E cat ${copies} OUTPUT_FILE "${song}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env --unset=LD_LIBRARY_PATH
            timeout -k 3 4 "${launcher}" "${song}"
    WORKING_DIRECTORY "${PREFIX}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 124)
    message(FATAL_ERROR "the playing player did not end on SIGTERM (exit ${rc}):\n${err}")
  endif()
endif()
