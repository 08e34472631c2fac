# Debian packages of the Linux build (cpack -G DEB in the build folder):
#   libtaramil2-1     the runtime library (component runtime)
#   libtaramil2-dev   header, plain .so link, taramil2.pc, CMake package (development)
#   libtaramil2dec1   the decoding library (decoder_runtime)
#   libtaramil2dec-dev  its header, archive, plain .so link and taramil2dec.pc
#                     (decoder_development)
#   taramil2-tools    taramil2-decode and its manual page (tools)
#   orvaneplayer      the player with its .desktop entry and icons (player)
# Run-time dependencies come from dpkg-shlibdeps; the packages' own ties are written out.
# The libraries are in /usr/lib/<multiarch triplet> (CMAKE_INSTALL_LIBDIR, chosen in the
# top CMakeLists.txt); every package has its copyright file and Debian changelog, and
# lintian finds no error in them (the packaging test runs it).
include(GNUInstallDirs)

# The player loads "libtaramil2.so" from its own folder (its run path is $ORIGIN). That
# name is a link to the installed runtime library, so the player and other programs
# share one engine, and the player needs no development package.
if(TARAMIL_BUILD_PLAYER)
  file(RELATIVE_PATH taramil2_from_player
       /prefix/lib/orvaneplayer
       /prefix/${CMAKE_INSTALL_LIBDIR}/libtaramil2.so.${PROJECT_VERSION_MAJOR})
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/orvaneplayer/libtaramil2.so\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/orvaneplayer\")
    file(REMOVE \"\${link}\")
    file(CREATE_LINK \"${taramil2_from_player}\" \"\${link}\" SYMBOLIC)
    message(STATUS \"Installing: \${link} -> ${taramil2_from_player}\")
  " COMPONENT player)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME taramil2)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The packages' own revision: version 1.0-1, the first packaging of release 1.0 (a
# package built from a released source, so its changelog is changelog.Debian.gz).
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(TARAMIL_DEBIAN_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
set(TARAMIL_MAINTAINER "Orvane Player maintainers <maintainers@orvane.invalid>")
set(CPACK_PACKAGE_CONTACT "${TARAMIL_MAINTAINER}")
# Installs to /usr with DESTDIR, so that CMAKE_INSTALL_PREFIX is /usr while the
# packages' files are gathered: taramil2.pc and the player's links are written with it.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
# The programs and the library are built with debugging information; the packages
# carry them stripped, as a distribution's do.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development decoder_runtime decoder_development tools)
if(TARAMIL_BUILD_PLAYER)
  list(APPEND CPACK_COMPONENTS_ALL player)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(taramil2_exact "libtaramil2-${PROJECT_VERSION_MAJOR} (= ${TARAMIL_DEBIAN_VERSION})")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libtaramil2-${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# SDL2 is loaded at run time for the sound device (without it there is no device, and
# WAV output still works), and libsoxr for converting a stream's change of sampling rate
# in a WAV file (without it the engine's own filter does that): no link dependencies
# dpkg-shlibdeps could find.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "libsdl2-2.0-0, libsoxr0")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
    "MPEG-1/2 audio engine (Layers I, II and III)\nThe taramil2 library decodes MPEG audio files on a thread of its own and plays\nthem on the sound device or writes them to WAV files, behind 46 flat MPEG_* C\nfunctions.")
# A shlibs file (only the runtime package holds a shared library), so that packages
# built against the library depend on this one.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libtaramil2-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${taramil2_exact}")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "MPEG-1/2 audio engine (development files)\nThe header taramil2.h, the libtaramil2.so link, the pkg-config file\ntaramil2.pc and the CMake package with the imported target taramil2::taramil2.")

set(CPACK_DEBIAN_DECODER_RUNTIME_PACKAGE_NAME libtaramil2dec${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_DECODER_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_DECODER_RUNTIME_DESCRIPTION
    "MPEG-1/2 audio decoding library (Layers I, II and III)\nThe taramil2dec library decodes MPEG audio from files, memory or a program's\nown read functions into 16-bit or float PCM in memory, with gapless trimming\nand sample-exact seeking, behind taramil2dec_* C functions. No thread or sound\ndevice of its own.")
set(CPACK_DEBIAN_DECODER_DEVELOPMENT_PACKAGE_NAME libtaramil2dec-dev)
set(CPACK_DEBIAN_DECODER_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DECODER_DEVELOPMENT_PACKAGE_DEPENDS
    "libtaramil2dec${PROJECT_VERSION_MAJOR} (= ${TARAMIL_DEBIAN_VERSION})")
set(CPACK_COMPONENT_DECODER_DEVELOPMENT_DESCRIPTION
    "MPEG-1/2 audio decoding library (development files)\nThe header taramil2_decoder.h, the libtaramil2dec.so link, the static archive\nlibtaramil2dec.a and the pkg-config file taramil2dec.pc.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME taramil2-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION sound)
set(CPACK_COMPONENT_TOOLS_DESCRIPTION
    "MPEG-1/2 audio decoding tool\ntaramil2-decode tells what an MPEG audio file holds (layer, rate, bitrate,\nexact length, tags) and decodes MPEG audio files into WAV files, gapless and\nin 16-bit or float samples.")

set(CPACK_DEBIAN_PLAYER_PACKAGE_NAME orvaneplayer)
set(CPACK_DEBIAN_PLAYER_PACKAGE_SECTION sound)
# The spectrum's FFT (KISS FFT): named here as well as found by dpkg-shlibdeps, so that
# the player's package asks for it whichever parts of the player link it.
set(CPACK_DEBIAN_PLAYER_PACKAGE_DEPENDS "${taramil2_exact}, libsdl2-2.0-0, libkissfft-float131")
set(CPACK_COMPONENT_PLAYER_DESCRIPTION
    "Small skinned MPEG audio player\nOrvane Player plays MPEG audio files (.mp3, .mp2, .mpeg) with the taramil2\nengine.")

# Each package's /usr/share/doc/<package> holds the project's copyright statement (the
# machine-readable format) and the Debian changelog compressed as Debian does (gzip -9n:
# no name or time stamp, so the same sources give the same package). They belong to the
# packages alone: installed only when a component is asked for by name, as CPack does,
# not by a plain cmake --install.
set(debian_dir ${CMAKE_BINARY_DIR}/debian)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${debian_dir}/changelog @ONLY)
find_program(TARAMIL_GZIP gzip REQUIRED)
execute_process(COMMAND ${TARAMIL_GZIP} -9n -c ${debian_dir}/changelog
                OUTPUT_FILE ${debian_dir}/changelog.Debian.gz
                RESULT_VARIABLE gzip_rc)
if(NOT gzip_rc EQUAL 0)
  message(FATAL_ERROR "gzip of the Debian changelog failed: ${gzip_rc}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in)
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} upper)
  set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${debian_dir}/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
          COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

# The shared libraries' packages have dpkg run ldconfig once after a run of installs
# and removals, so the soname links and the loader's cache follow them. (CPack also
# writes postinst and postrm scripts calling ldconfig for libraries under /usr/lib, and
# has no switch to leave them out: lintian warns maintscript-calls-ldconfig.)
file(WRITE ${debian_dir}/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${debian_dir}/triggers)
set(CPACK_DEBIAN_DECODER_RUNTIME_PACKAGE_CONTROL_EXTRA ${debian_dir}/triggers)

# taramil2-decode is linked statically on purpose (it runs on any Linux system without
# the libraries, and its WAV output needs no sound device): lintian is told so.
file(WRITE ${debian_dir}/taramil2-tools.overrides
     "taramil2-tools: statically-linked-binary [usr/bin/taramil2-decode]\n")
install(FILES ${debian_dir}/taramil2-tools.overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME taramil2-tools
        COMPONENT tools EXCLUDE_FROM_ALL)

include(CPack)
