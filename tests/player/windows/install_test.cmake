# Installs the build into PREFIX, checks what lands where, and starts the installed
# player for a moment: it must come up, find libtaramil2.so beside itself, and keep
# running until it is told to stop. With INSTALLED, PREFIX already holds the player
# (the unpacked Debian packages, say) and only the checks run.
#   cmake -DBUILD_DIR=<build> -DPREFIX=<scratch prefix> -P install_test.cmake
#   cmake -DINSTALLED=ON -DPREFIX=<installed prefix> -P install_test.cmake
if(NOT PREFIX OR (NOT INSTALLED AND NOT BUILD_DIR))
  message(FATAL_ERROR "PREFIX and BUILD_DIR (or INSTALLED) must be set")
endif()

# The started player keeps its settings in the scratch prefix and finds no session bus
# (so neither the user's settings nor a running player of the user's are touched).
set(private_env XDG_CONFIG_HOME=${PREFIX}/config XDG_DATA_HOME=${PREFIX}/data
                DBUS_SESSION_BUS_ADDRESS=unix:path=${PREFIX}/no-session-bus)
if(NOT INSTALLED)
  file(REMOVE_RECURSE "${PREFIX}")
  execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "install failed (${rc}):
${out}
${err}")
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
foreach(line "Exec=orvaneplayer %F" "Icon=orvaneplayer" "MimeType=audio/mpeg;audio/x-mp2;")
  string(FIND "${desktop}" "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the desktop entry lacks '${line}'")
  endif()
endforeach()

# Started through the launcher, from another folder, with nothing on the library path:
# the engine must be found by the program's own run path. The loader's trace names
# every library it initialises.
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env --unset=LD_LIBRARY_PATH ${private_env} LD_DEBUG=files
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
# there reaches the engine, which refuses it, and the refusal is shown with the file's
# name and the reason.
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env --unset=LD_LIBRARY_PATH ${private_env}
          timeout -k 3 4 "${launcher}" "${PREFIX}/no such file.mp3"
  WORKING_DIRECTORY "${PREFIX}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(FIND "${err}" "Orvane Player: no such file.mp3: not found" at)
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
    COMMAND "${CMAKE_COMMAND}" -E env --unset=LD_LIBRARY_PATH ${private_env}
            timeout -k 3 4 "${launcher}" "${song}"
    WORKING_DIRECTORY "${PREFIX}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 124)
    message(FATAL_ERROR "the playing player did not end on SIGTERM (exit ${rc}):\n${err}")
  endif()
endif()

# One player at a time, on a session bus of the test's own (dbus-run-session): a second
# start hands its file to the running player, which plays it, and ends at once; the
# desktop's media controls then see the handed file and can quit the player.
find_program(dbus_run_session dbus-run-session)
find_program(dbus_send dbus-send)
if(VECTORS_DIR AND EXISTS "${stream}" AND dbus_run_session AND dbus_send)
  set(other "${PREFIX}/other song.mp2")
  file(COPY_FILE "${song}" "${other}")
  file(WRITE "${PREFIX}/hand_over.sh" [[
launcher=$1; song=$2; other=$3
player=org.mpris.MediaPlayer2.orvaneplayer
"$launcher" "$song" &
first=$!
tries=0
until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$player" | grep -q 'boolean true'; do
  tries=$((tries + 1))
  if [ $tries -gt 100 ]; then echo "the player never came on the bus"; kill $first; exit 1; fi
  sleep 0.1
done
timeout 10 "$launcher" "$other"
echo "second start: $?"
sleep 0.5
dbus-send --session --print-reply --dest=$player /org/mpris/MediaPlayer2 \
  org.freedesktop.DBus.Properties.Get string:org.mpris.MediaPlayer2.Player string:Metadata
dbus-send --session --print-reply --dest=$player /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Quit
wait $first
echo "first start: $?"
]])
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env --unset=LD_LIBRARY_PATH --unset=DBUS_SESSION_BUS_ADDRESS
            XDG_CONFIG_HOME=${PREFIX}/config XDG_DATA_HOME=${PREFIX}/data
            timeout -k 3 40 "${dbus_run_session}" -- sh "${PREFIX}/hand_over.sh"
            "${launcher}" "${song}" "${other}"
    WORKING_DIRECTORY "${PREFIX}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  foreach(expected "second start: 0" "other%20song.mp2" "first start: 0")
    string(FIND "${out}" "${expected}" at)
    if(at LESS 0)
      message(FATAL_ERROR "hand-over to the running player: no '${expected}' (exit ${rc}):\n${out}\n${err}")
    endif()
  endforeach()
  message(STATUS "a second start handed its file to the running player")
endif()
