# Builds the Debian packages of BUILD_DIR, shows each one's control data and file list,
# unpacks them all into WORK_DIR/root and uses them from there:
#  - a C program compiled with the flags pkg-config gives for the unpacked taramil2.pc
#    (PKG_CONFIG_SYSROOT_DIR and PKG_CONFIG_LIBDIR point into the root), then run;
#  - the same program built by a CMake project with find_package(taramil2), then run;
#  - a C program of the decoding library through taramil2dec.pc, linked against the
#    shared library and against the archive, then run; pkg-config --define-prefix on the
#    unpacked tree; the program built by a CMake project with find_package(taramil2dec),
#    from the unpacked tree and from BUILD_DIR, as taramil2dec.pc of BUILD_DIR does;
#  - nm of libtaramil2dec.a and libtaramil2dec.so.1: only taramil2dec_ names defined;
#  - the player's install check on the unpacked player (when the player is built);
#  - lintian on every package (no errors), desktop-file-validate on the player's entry and
#    appstreamcli on its AppStream file, each where the tool is installed.
# LIBDIR is the library folder under /usr (lib/<ARCH>, Debian's multiarch folder, when
# the compiler names an architecture).
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DCPACK=... -DC_COMPILER=...
#         -DLIBDIR=... [-DARCH=...] [-DPLAYER=ON] [-DVECTORS_DIR=...] -P package_test.cmake
cmake_minimum_required(VERSION 3.22)
foreach(var BUILD_DIR SOURCE_DIR WORK_DIR CPACK C_COMPILER LIBDIR)
  if(NOT ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

foreach(tool dpkg-deb dpkg-shlibdeps pkg-config)
  string(MAKE_C_IDENTIFIER "${tool}" var)
  find_program(${var} ${tool})
  if(NOT ${var})
    message(STATUS "SKIPPED: ${tool} is not installed")
    return()
  endif()
endforeach()

function(run)
  cmake_parse_arguments(R "" "WORKING_DIRECTORY;OUTPUT" "COMMAND;ENV" ${ARGN})
  if(NOT R_WORKING_DIRECTORY)
    set(R_WORKING_DIRECTORY "${WORK_DIR}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${R_ENV} ${R_COMMAND}
                  WORKING_DIRECTORY "${R_WORKING_DIRECTORY}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    list(JOIN R_COMMAND " " shown)
    message(FATAL_ERROR "${shown} failed (${rc}):\n${out}\n${err}")
  endif()
  if(R_OUTPUT)
    set(${R_OUTPUT} "${out}" PARENT_SCOPE)
  endif()
endfunction()

function(expect text what)
  foreach(piece IN LISTS ARGN)
    string(FIND "${text}" "${piece}" at)
    if(at LESS 0)
      message(FATAL_ERROR "${what} lacks '${piece}':\n${text}")
    endif()
  endforeach()
endfunction()

if(ARCH AND NOT LIBDIR STREQUAL "lib/${ARCH}")
  message(FATAL_ERROR "libraries go to ${LIBDIR}, not to the multiarch folder lib/${ARCH}")
endif()
set(lib "usr/${LIBDIR}")
file(RELATIVE_PATH engine_from_player /usr/lib/orvaneplayer /${lib}/libtaramil2.so.1)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/root")

# ---------------------------------------------------------------- the packages
run(COMMAND "${CPACK}" -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${WORK_DIR}/packages")
file(GLOB debs "${WORK_DIR}/packages/*.deb")
list(SORT debs)
set(names libtaramil2-1 libtaramil2-dev libtaramil2dec-dev libtaramil2dec1 taramil2-tools)
if(PLAYER)
  list(APPEND names orvaneplayer)
endif()
list(LENGTH names want)
list(LENGTH debs got)
if(NOT got EQUAL want)
  message(FATAL_ERROR "${got} packages, want ${want}: ${debs}")
endif()

foreach(deb IN LISTS debs)
  get_filename_component(file "${deb}" NAME)
  run(COMMAND "${dpkg_deb}" --info "${deb}" OUTPUT info)
  run(COMMAND "${dpkg_deb}" --contents "${deb}" OUTPUT contents)
  message("==== ${file}\n${info}\n${contents}")
  run(COMMAND "${dpkg_deb}" -x "${deb}" "${WORK_DIR}/root")
  string(REGEX MATCH "Package: [^\n]+" package "${info}")
  string(REGEX MATCH "Depends: [^\n]+" depends "${info}")
  string(REGEX MATCH "Recommends: [^\n]+" recommends "${info}")
  # Every package names its copyright and carries a Debian changelog, as policy asks.
  string(REGEX MATCH "Package: ([^\n]+)" unused "${info}")
  set(doc "./usr/share/doc/${CMAKE_MATCH_1}")
  expect("${contents}" "${file}" "${doc}/copyright" "${doc}/changelog.Debian.gz")
  # The project is released under the MIT licence ("Expat" in Debian's format).
  file(READ "${WORK_DIR}/root/${doc}/copyright" copyright)
  expect("${copyright}" "${doc}/copyright" "License: Expat" "Permission is hereby granted, free of charge")
  string(FIND "${copyright}" "All rights reserved" reserved)
  if(NOT reserved LESS 0)
    message(FATAL_ERROR "${doc}/copyright reserves all rights")
  endif()
  if(package MATCHES "^Package: lib[a-z0-9]+-?[0-9]+$")
    # A shared library's package has ldconfig run after it is installed or removed.
    run(COMMAND "${dpkg_deb}" --info "${deb}" triggers OUTPUT triggers)
    expect("${triggers}" "its triggers file" "activate-noawait ldconfig")
  endif()
  if(package STREQUAL "Package: libtaramil2-1")
    expect("${contents}" "${file}" "./${lib}/libtaramil2.so.1.0"
           "./${lib}/libtaramil2.so.1 -> libtaramil2.so.1.0")
    expect("${depends}" "its Depends" "libc6" "libstdc++6")
    # The sound device's SDL2 is loaded when a device is opened, libsoxr when a WAV file
    # has to follow a change of rate: recommended, not needed.
    expect("${recommends}" "its Recommends" "libsdl2-2.0-0" "libsoxr0")
    run(COMMAND "${dpkg_deb}" --info "${deb}" shlibs OUTPUT shlibs)
    expect("${shlibs}" "its shlibs file" "libtaramil2 1 libtaramil2-1 (>= ")
    string(FIND "${contents}" "libtaramil2.so " plain)
    if(NOT plain LESS 0)
      message(FATAL_ERROR "the runtime package holds the development link")
    endif()
  elseif(package STREQUAL "Package: libtaramil2-dev")
    expect("${contents}" "${file}" "./usr/include/taramil2.h"
           "./${lib}/libtaramil2.so -> libtaramil2.so.1" "./${lib}/pkgconfig/taramil2.pc"
           "./${lib}/cmake/taramil2/taramil2Config.cmake"
           "./${lib}/cmake/taramil2/taramil2ConfigVersion.cmake"
           "./${lib}/cmake/taramil2/taramil2Targets.cmake")
    expect("${depends}" "its Depends" "libtaramil2-1 (= ")
  elseif(package STREQUAL "Package: libtaramil2dec1")
    expect("${contents}" "${file}" "./${lib}/libtaramil2dec.so.1.0"
           "./${lib}/libtaramil2dec.so.1 -> libtaramil2dec.so.1.0")
    expect("${depends}" "its Depends" "libc6" "libstdc++6")
    run(COMMAND "${dpkg_deb}" --info "${deb}" shlibs OUTPUT shlibs)
    expect("${shlibs}" "its shlibs file" "libtaramil2dec 1 libtaramil2dec1 (>= ")
    string(FIND "${contents}" "libtaramil2dec.so " plain)
    if(NOT plain LESS 0)
      message(FATAL_ERROR "the decoding runtime package holds the development link")
    endif()
  elseif(package STREQUAL "Package: libtaramil2dec-dev")
    expect("${contents}" "${file}" "./usr/include/taramil2_decoder.h"
           "./${lib}/libtaramil2dec.so -> libtaramil2dec.so.1" "./${lib}/libtaramil2dec.a"
           "./${lib}/pkgconfig/taramil2dec.pc"
           "./${lib}/cmake/taramil2dec/taramil2decConfig.cmake"
           "./${lib}/cmake/taramil2dec/taramil2decConfigVersion.cmake"
           "./${lib}/cmake/taramil2dec/taramil2decTargets.cmake")
    expect("${depends}" "its Depends" "libtaramil2dec1 (= ")
  elseif(package STREQUAL "Package: taramil2-tools")
    expect("${contents}" "${file}" "./usr/bin/taramil2-decode" "./usr/share/man/man1/taramil2-decode.1")
  elseif(package STREQUAL "Package: orvaneplayer")
    expect("${contents}" "${file}" "./usr/share/man/man1/orvaneplayer.1")
    expect("${contents}" "${file}" "./usr/lib/orvaneplayer/orvaneplayer"
           "./usr/lib/orvaneplayer/libtaramil2.so -> ${engine_from_player}"
           "./usr/bin/orvaneplayer -> ../lib/orvaneplayer/orvaneplayer"
           "./usr/share/applications/orvaneplayer.desktop"
           "./usr/share/icons/hicolor/32x32/apps/orvaneplayer.png"
           "./usr/share/icons/hicolor/128x128/apps/orvaneplayer.png")
    expect("${contents}" "${file}" "./usr/share/metainfo/org.orvane.orvaneplayer.metainfo.xml")
    expect("${depends}" "its Depends" "libtaramil2-1 (= " "libqt6widgets6")
  else()
    message(FATAL_ERROR "unexpected package ${file}: ${package}")
  endif()
endforeach()

set(root "${WORK_DIR}/root")
set(run_env "LD_LIBRARY_PATH=${root}/${lib}")

# ---------------------------------------------------------------- pkg-config
set(pc_env "PKG_CONFIG_SYSROOT_DIR=${root}" "PKG_CONFIG_LIBDIR=${root}/${lib}/pkgconfig")
run(COMMAND "${pkg_config}" --modversion taramil2 ENV ${pc_env} OUTPUT version)
run(COMMAND "${pkg_config}" --cflags taramil2 ENV ${pc_env} OUTPUT cflags)
run(COMMAND "${pkg_config}" --libs taramil2 ENV ${pc_env} OUTPUT libs)
string(STRIP "${version}" version)
string(STRIP "${cflags}" cflags)
string(STRIP "${libs}" libs)
message(STATUS "pkg-config: version ${version}; cflags ${cflags}; libs ${libs}")
expect("${cflags}" "pkg-config --cflags" "-I${root}/usr/include")
expect("${libs}" "pkg-config --libs" "-L${root}/${lib}" "-ltaramil2")
separate_arguments(cflags UNIX_COMMAND "${cflags}")
separate_arguments(libs UNIX_COMMAND "${libs}")
run(COMMAND "${C_COMPILER}" -Wall -Wextra -Werror -o "${WORK_DIR}/pc_consumer"
            "${SOURCE_DIR}/tests/packaging/consumer.c" ${cflags} ${libs})
run(COMMAND "${WORK_DIR}/pc_consumer" ENV ${run_env} OUTPUT out)
message(STATUS "pkg-config consumer:\n${out}")
expect("${out}" "the pkg-config consumer" "engine: ${root}/${lib}/libtaramil2.so.1" "consumer: ok")

# ---------------------------------------------------------------- CMake package
set(consumer_build "${WORK_DIR}/cmake_consumer")
run(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}/tests/packaging/consumer" -B "${consumer_build}"
            "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_PREFIX_PATH=${root}/usr"
            -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON)
run(COMMAND "${CMAKE_COMMAND}" --build "${consumer_build}")
run(COMMAND "${consumer_build}/consumer" ENV ${run_env} OUTPUT out)
message(STATUS "CMake package consumer:\n${out}")
expect("${out}" "the CMake package consumer" "engine: ${root}/${lib}/libtaramil2.so.1" "consumer: ok")

# ---------------------------------------------------------------- the decoding library
run(COMMAND "${pkg_config}" --cflags taramil2dec ENV ${pc_env} OUTPUT cflags)
run(COMMAND "${pkg_config}" --libs taramil2dec ENV ${pc_env} OUTPUT libs)
run(COMMAND "${pkg_config}" --static --libs taramil2dec ENV ${pc_env} OUTPUT static_libs)
string(STRIP "${cflags}" cflags)
string(STRIP "${libs}" libs)
string(STRIP "${static_libs}" static_libs)
message(STATUS "pkg-config taramil2dec: cflags ${cflags}; libs ${libs}; static ${static_libs}")
expect("${libs}" "pkg-config --libs taramil2dec" "-L${root}/${lib}" "-ltaramil2dec")
separate_arguments(cflags UNIX_COMMAND "${cflags}")
separate_arguments(libs UNIX_COMMAND "${libs}")
separate_arguments(static_libs UNIX_COMMAND "${static_libs}")
run(COMMAND "${C_COMPILER}" -std=c99 -Wall -Wextra -Werror -o "${WORK_DIR}/dec_consumer"
            "${SOURCE_DIR}/tests/packaging/decoder_consumer.c" ${cflags} ${libs} -ldl)
run(COMMAND "${WORK_DIR}/dec_consumer" ENV ${run_env} OUTPUT out)
message(STATUS "decoding library consumer:\n${out}")
expect("${out}" "the decoding library consumer" "library: ${root}/${lib}/libtaramil2dec.so.1" "consumer: ok")
# Linked with the archive: no shared library of the project needed at run time.
run(COMMAND "${C_COMPILER}" -std=c99 -Wall -Wextra -Werror -o "${WORK_DIR}/dec_consumer_static"
            "${SOURCE_DIR}/tests/packaging/decoder_consumer.c" ${cflags} "${root}/${lib}/libtaramil2dec.a"
            -lstdc++ -lm -lpthread -ldl)
run(COMMAND "${WORK_DIR}/dec_consumer_static" OUTPUT out)
expect("${out}" "the statically linked consumer" "consumer: ok")

# pkg-config --define-prefix on the unpacked tree (no sysroot): the folders are the tree's.
set(relocated_env "PKG_CONFIG_LIBDIR=${root}/${lib}/pkgconfig")
run(COMMAND "${pkg_config}" --define-prefix --cflags-only-I taramil2dec ENV ${relocated_env} OUTPUT cflags)
run(COMMAND "${pkg_config}" --define-prefix --libs-only-L taramil2dec ENV ${relocated_env} OUTPUT libs)
string(STRIP "${cflags}" cflags)
string(STRIP "${libs}" libs)
string(REGEX REPLACE "^-I" "" include_dir "${cflags}")
string(REGEX REPLACE "^-L" "" lib_dir "${libs}")
file(REAL_PATH "${include_dir}" include_dir)
file(REAL_PATH "${lib_dir}" lib_dir)
file(REAL_PATH "${root}" real_root)
message(STATUS "pkg-config --define-prefix taramil2dec: ${cflags} ${libs}")
if(NOT include_dir STREQUAL "${real_root}/usr/include" OR NOT lib_dir STREQUAL "${real_root}/${lib}")
  message(FATAL_ERROR "pkg-config --define-prefix gives ${include_dir} and ${lib_dir}, "
                      "not ${real_root}/usr/include and ${real_root}/${lib}")
endif()

# The CMake package of the decoding library: the shared library and the archive.
function(use_decoder_package what prefix library_dir)
  set(build "${WORK_DIR}/decoder_cmake_consumer_${what}")
  run(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}/tests/packaging/decoder_consumer" -B "${build}"
              "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_PREFIX_PATH=${prefix}"
              -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON)
  run(COMMAND "${CMAKE_COMMAND}" --build "${build}")
  run(COMMAND "${build}/dec_consumer" OUTPUT out)
  message(STATUS "find_package(taramil2dec) ${what}:\n${out}")
  expect("${out}" "the CMake package consumer (${what})" "library: ${library_dir}/libtaramil2dec.so.1" "consumer: ok")
  run(COMMAND "${build}/dec_consumer_static" OUTPUT out)
  expect("${out}" "the CMake package consumer, archive (${what})" "consumer: ok")
endfunction()
use_decoder_package(packages "${root}/usr" "${root}/${lib}")

# The same from the build tree: taramil2dec.pc in BUILD_DIR/lib/pkgconfig, the CMake
# package found with the build folder as a prefix.
set(build_pc_env "PKG_CONFIG_PATH=${BUILD_DIR}/lib/pkgconfig" "PKG_CONFIG_LIBDIR=${BUILD_DIR}/lib/pkgconfig")
run(COMMAND "${pkg_config}" --cflags --libs taramil2dec ENV ${build_pc_env} OUTPUT flags)
string(STRIP "${flags}" flags)
message(STATUS "pkg-config taramil2dec in the build tree: ${flags}")
separate_arguments(flags UNIX_COMMAND "${flags}")
run(COMMAND "${C_COMPILER}" -std=c99 -Wall -Wextra -Werror -o "${WORK_DIR}/dec_consumer_build_tree"
            "${SOURCE_DIR}/tests/packaging/decoder_consumer.c" ${flags} -ldl)
run(COMMAND "${WORK_DIR}/dec_consumer_build_tree" ENV "LD_LIBRARY_PATH=${BUILD_DIR}/bin" OUTPUT out)
expect("${out}" "the build tree's pkg-config consumer" "library: ${BUILD_DIR}/bin/libtaramil2dec.so.1" "consumer: ok")
use_decoder_package(build_tree "${BUILD_DIR}" "${BUILD_DIR}/bin")

# The names both forms of the library define for a program: taramil2dec_ ones only (the
# engine's objects inside, MPEG_* among them, stay hidden).
find_program(nm NAMES nm)
if(nm)
  foreach(form "--defined-only;${root}/${lib}/libtaramil2dec.a" "-D;--defined-only;${root}/${lib}/libtaramil2dec.so.1")
    list(GET form -1 file)
    run(COMMAND "${nm}" -g ${form} OUTPUT symbols)
    string(REGEX MATCHALL "[0-9a-f]+ [A-Za-z] [^\n]+" defined "${symbols}")
    set(count 0)
    foreach(line IN LISTS defined)
      string(REGEX REPLACE "^[0-9a-f]+ [A-Za-z] " "" name "${line}")
      if(NOT name MATCHES "^taramil2dec_")
        message(FATAL_ERROR "${file} defines ${name}")
      endif()
      math(EXPR count "${count} + 1")
    endforeach()
    message(STATUS "nm ${file}: ${count} names, all taramil2dec_")
    if(count EQUAL 0)
      message(FATAL_ERROR "${file} defines no taramil2dec_ name")
    endif()
  endforeach()
else()
  message(STATUS "nm is not installed: the libraries' names are not checked")
endif()

# ---------------------------------------------------------------- the player
if(PLAYER)
  run(COMMAND "${CMAKE_COMMAND}" -DINSTALLED=ON "-DPREFIX=${root}/usr"
              "-DVECTORS_DIR=${VECTORS_DIR}"
              -P "${SOURCE_DIR}/tests/player/windows/install_test.cmake"
      OUTPUT out)
  message(STATUS "player from the packages: ${out}")
endif()

# ---------------------------------------------------------------- validators
# The desktop entry and the AppStream file as the desktop and the software centres read
# them: an error fails (for appstreamcli a warning too); what else they say is shown.
find_program(desktop_file_validate desktop-file-validate)
find_program(appstreamcli appstreamcli)
if(PLAYER)
  if(desktop_file_validate)
    run(COMMAND "${desktop_file_validate}" "${root}/usr/share/applications/orvaneplayer.desktop"
        OUTPUT out)
    message(STATUS "desktop-file-validate: ok ${out}")
  else()
    message(STATUS "desktop-file-validate is not installed: the desktop entry is not checked")
  endif()
  if(appstreamcli)
    run(COMMAND "${appstreamcli}" validate --no-net --explain
                "${root}/usr/share/metainfo/org.orvane.orvaneplayer.metainfo.xml"
        OUTPUT out)
    message(STATUS "appstreamcli validate:\n${out}")
  else()
    message(STATUS "appstreamcli is not installed: the AppStream file is not checked")
  endif()
endif()

# lintian: no errors in any package (warnings are shown). The statically linked
# taramil2-decode is meant so, and its package says so in a lintian override.
find_program(lintian lintian)
if(lintian)
  execute_process(COMMAND "${lintian}" --no-cfg ${debs}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message(STATUS "lintian (exit ${rc}):\n${out}${err}")
  string(REGEX MATCHALL "(^|\n)E: [^\n]+" errors "${out}")
  if(errors OR NOT rc EQUAL 0)
    message(FATAL_ERROR "lintian reports errors:\n${out}${err}")
  endif()
else()
  message(STATUS "lintian is not installed: the packages are not checked by it")
endif()
file(REMOVE_RECURSE "${root}")
