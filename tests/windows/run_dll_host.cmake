# Checks one cross-built taramil2.dll and runs the host on it under Wine:
#  - the PE headers (objdump): exactly the names of taramil2.def are exported, and only
#    the system's own DLLs are imported; taramil2dec.dll beside it exports the
#    taramil2dec_ functions alone (check_decoder_dll.cmake);
#  - the host with Wine's sound drivers switched off: export directory, calls, the
#    conformance streams through WAV files, transport with OP_None, and MPEG_Play failing
#    cleanly without a wave output device;
#  - the wave-out backend's own check (wave_out_winmm_check.exe), likewise, and the
#    file layer's (file_access_win32_check.exe);
#  - when PulseAudio is installed: both again on a PulseAudio null sink (a server of its
#    own, started here and ended afterwards): the host plays a short stream with a pause,
#    a stop, a seek and to its end, the check plays, pauses, resets and closes blocks.
# Says SKIPPED when the DLL was not built or no Wine for the architecture is installed.
#   cmake -DARCH=x86_64|i686 -DBUILD_DIR=<cross build> -DDEF_FILE=<taramil2.def>
#         -DVECTORS_DIR=<streams> -DWINE_PREFIX=<folder> -DWORK_DIR=<folder>
#         -P run_dll_host.cmake
cmake_minimum_required(VERSION 3.22)

foreach(var ARCH BUILD_DIR DEF_FILE WINE_PREFIX WORK_DIR)
  if(NOT ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

set(dll "${BUILD_DIR}/bin/taramil2.dll")
if(NOT EXISTS "${dll}" OR NOT EXISTS "${BUILD_DIR}/bin/dll_host.exe"
   OR NOT EXISTS "${BUILD_DIR}/bin/wave_out_winmm_check.exe"
   OR NOT EXISTS "${BUILD_DIR}/bin/file_access_win32_check.exe")
  message(STATUS "SKIPPED: ${ARCH} taramil2.dll not built (no ${ARCH}-w64-mingw32 compiler)")
  return()
endif()

# ---------------------------------------------------------------- PE headers
find_program(objdump ${ARCH}-w64-mingw32-objdump)
if(NOT objdump)
  message(FATAL_ERROR "no ${ARCH}-w64-mingw32-objdump")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/pe_exports.cmake)
pe_exported_names(exported "${objdump}" "${dll}")
set(dump "${exported_dump}")

file(STRINGS "${DEF_FILE}" def_lines REGEX "^[ \t]+MPEG_")
set(expected "")
foreach(line IN LISTS def_lines)
  string(REGEX REPLACE "^[ \t]+(MPEG_[A-Za-z0-9]+).*$" "\\1" name "${line}")
  list(APPEND expected "${name}")
endforeach()
list(SORT expected)
list(LENGTH exported count)
list(JOIN exported " " shown)
message(STATUS "${ARCH} exports (${count}): ${shown}")
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "the exports differ from taramil2.def")
endif()

# Imported DLLs: the system's own only (no MinGW run-time DLL, no SDL).
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
set(allowed kernel32.dll msvcrt.dll winmm.dll)
set(names "")
foreach(import IN LISTS imports)
  string(SUBSTRING "${import}" 10 -1 name)
  list(APPEND names "${name}")
  string(TOLOWER "${name}" lower)
  if(NOT lower IN_LIST allowed)
    message(FATAL_ERROR "taramil2.dll imports ${name}")
  endif()
endforeach()
list(JOIN names " " shown)
message(STATUS "${ARCH} imports: ${shown}")

# The decoding library's DLL beside it: its own names only.
include(${CMAKE_CURRENT_LIST_DIR}/check_decoder_dll.cmake)

# ---------------------------------------------------------------- Wine
# Debian's wine64 package puts its loader in /usr/lib/wine; 32-bit programs need the
# loader of wine32 (the i386 package) beside it.
if(ARCH STREQUAL "x86_64")
  find_program(wine NAMES wine64 PATHS /usr/lib/wine)
else()
  find_program(wine NAMES wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
endif()
if(NOT wine)
  message(STATUS "SKIPPED: no Wine for ${ARCH} programs (wine64, or wine32 for i686)")
  return()
endif()
# A kernel built without 32-bit support cannot start the i386 loader at all ("Exec
# format error"): that is a machine without 32-bit programs, not a failure of the DLL.
execute_process(COMMAND "${wine}" --version RESULT_VARIABLE wine_rc OUTPUT_QUIET ERROR_QUIET)
if(NOT wine_rc EQUAL 0)
  message(STATUS "SKIPPED: the ${ARCH} Wine loader does not start on this machine (${wine_rc})")
  return()
endif()

# Paths as the host sees them: Wine maps the root folder to drive Z:.
function(windows_path out path)
  string(REPLACE "/" "\\" path "${path}")
  set(${out} "Z:${path}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}" "${WINE_PREFIX}")
windows_path(win_dll "${dll}")
windows_path(win_work "${WORK_DIR}")
set(win_vectors "")
set(host_args "")
if(VECTORS_DIR AND EXISTS "${VECTORS_DIR}")
  windows_path(win_vectors "${VECTORS_DIR}")
  set(host_args "${win_vectors}" "${win_work}")
else()
  message(STATUS "no conformance streams: the host checks the exports only")
endif()

# Runs a program of the build under Wine with no display, no Mono or Gecko set-up
# prompts and no debug chatter. DRIVERS names the sound drivers switched off; ENV adds
# to the environment.
function(run_windows program)
  cmake_parse_arguments(R "" "DRIVERS" "ARGS;ENV" ${ARGN})
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
            "WINEPREFIX=${WINE_PREFIX}" WINEDEBUG=-all
            "WINEDLLOVERRIDES=mscoree,mshtml=;${R_DRIVERS}=d" ${R_ENV}
            "${wine}" "${BUILD_DIR}/bin/${program}" ${R_ARGS}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
    WORKING_DIRECTORY "${WORK_DIR}")
  message("${out}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${program} (${ARCH}) failed (${rc}):\n${err}")
  endif()
endfunction()

set(no_sound "winealsa.drv,winepulse.drv,wineoss.drv")
run_windows(dll_host.exe ARGS "${win_dll}" ${host_args} DRIVERS ${no_sound})
run_windows(wave_out_winmm_check.exe DRIVERS ${no_sound})
run_windows(file_access_win32_check.exe ARGS "${win_work}" DRIVERS ${no_sound})

# ---------------------------------------------------------------- null sink
find_program(pulseaudio pulseaudio)
find_program(pactl pactl)
if(NOT win_vectors)
  message(STATUS "no streams: no play on a null sink")
elseif(NOT pulseaudio OR NOT pactl)
  message(STATUS "no PulseAudio: no play on a null sink")
else()
  # A server of its own in a runtime folder of its own, with nothing but a null sink,
  # so neither a user's sound nor another test's server is touched. It is ended below,
  # and ends itself 20 s after its last client should a check fail first.
  set(runtime "${WORK_DIR}/pulse-runtime")
  file(MAKE_DIRECTORY "${runtime}")
  file(CHMOD "${runtime}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(pulse_env "XDG_RUNTIME_DIR=${runtime}" "PULSE_RUNTIME_PATH=${runtime}/pulse"
                "HOME=${WORK_DIR}" "PULSE_STATE_PATH=${runtime}/state")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env ${pulse_env}
            "${pulseaudio}" --daemonize=yes --exit-idle-time=20 --system=no -n
            --load=module-null-sink --load=module-native-protocol-unix
            --disallow-exit=no --log-target=stderr
    RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(STATUS "PulseAudio did not start (${rc}): no play on a null sink\n${err}")
  else()
    set(pulse_only "winealsa.drv,wineoss.drv")
    run_windows(dll_host.exe ARGS "${win_dll}" ${host_args} device
                DRIVERS ${pulse_only} ENV ${pulse_env})
    run_windows(wave_out_winmm_check.exe DRIVERS ${pulse_only} ENV ${pulse_env})
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${pulse_env} "${pulseaudio}" --kill
                    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  endif()
endif()

# The Wine server of the prefix stays a few seconds after the last program; it is
# ended here so that nothing outlives the test.
get_filename_component(wine_dir "${wine}" DIRECTORY)
find_program(wineserver NAMES wineserver64 wineserver PATHS "${wine_dir}" /usr/lib/wine)
if(wineserver)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "WINEPREFIX=${WINE_PREFIX}" "${wineserver}" -k
                  OUTPUT_QUIET ERROR_QUIET)
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
