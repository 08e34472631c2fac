# libtaramil2dec: the decoding interface of engine/include/taramil2_decoder.h, included
# from engine/CMakeLists.txt. It is made of the decoding library's part (engine/decoder_api)
# and the engine's parts below the api, compiled once for both libraries: not the exports
# or the playback thread.
#
# Linux: libtaramil2dec.so.1.0 (soname libtaramil2dec.so.1), exporting only the
# taramil2dec_ names (taramil2dec.map), and the archive libtaramil2dec.a.
# Windows: taramil2dec.dll (the functions marked dllexport are its only exports: the
# engine's MPEG_* names are exported by taramil2.dll's .def file alone) with its import
# library, and the archive.
# The decoding library's part (taramil_decoder_api) and the engine's parts below the api
# are made in engine/CMakeLists.txt. The parts below come through an archive, so only the
# objects the decoder needs are linked in; it plays nothing: no sound device.
add_library(taramil2_decoding STATIC)
target_link_libraries(taramil2_decoding PUBLIC taramil_decoder taramil_layer3 taramil_layer12
  taramil_input taramil_synthesis taramil_output taramil_platform
  taramil_wave_out_none taramil_resampler_${TARAMIL_RESAMPLER})

add_library(taramil2dec SHARED)
target_link_libraries(taramil2dec PRIVATE taramil_decoder_api taramil2_decoding)
target_include_directories(taramil2dec PUBLIC
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/engine/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
if(WIN32)
  target_link_options(taramil2dec PRIVATE
    -static -static-libgcc -static-libstdc++ -Wl,--no-undefined)
  set_target_properties(taramil2dec PROPERTIES PREFIX "" OUTPUT_NAME taramil2dec)
else()
  set(taramil2dec_map ${PROJECT_SOURCE_DIR}/engine/taramil2dec.map)
  target_link_options(taramil2dec PRIVATE
    -Wl,--version-script=${taramil2dec_map} -Wl,--exclude-libs,ALL -Wl,--no-undefined)
  set_target_properties(taramil2dec PROPERTIES
    OUTPUT_NAME taramil2dec
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    LINK_DEPENDS ${taramil2dec_map})
endif()

# The archive holds the engine's objects it needs too, so a program needs nothing else;
# it takes the objects, not the engine's include root.
add_library(taramil2dec_static STATIC)
if(WIN32 OR NOT CMAKE_OBJCOPY OR NOT CMAKE_NM OR NOT CMAKE_LINKER)
  foreach(p taramil_decoder_api ${TARAMIL_ENGINE_PARTS})
    target_sources(taramil2dec_static PRIVATE $<TARGET_OBJECTS:${p}>)
  endforeach()
else()
  # Linux: one object made of the decoding library's objects and what they need of the
  # engine's parts (as the shared library is), with only the taramil2dec_ names left
  # global (cmake/localize_decoder_archive.cmake).
  set(taramil2dec_object ${CMAKE_CURRENT_BINARY_DIR}/taramil2dec_archive.o)
  add_custom_command(OUTPUT ${taramil2dec_object}
    COMMAND ${CMAKE_COMMAND} -DLINKER=${CMAKE_LINKER} -DNM=${CMAKE_NM} -DOBJCOPY=${CMAKE_OBJCOPY}
            -DOUTPUT=${taramil2dec_object}
            "-DOBJECTS=$<TARGET_OBJECTS:taramil_decoder_api>"
            "-DARCHIVES=$<TARGET_FILE:taramil2_decoding>"
            -P ${PROJECT_SOURCE_DIR}/cmake/localize_decoder_archive.cmake
    DEPENDS taramil_decoder_api taramil2_decoding $<TARGET_OBJECTS:taramil_decoder_api>
            $<TARGET_FILE:taramil2_decoding> ${PROJECT_SOURCE_DIR}/cmake/localize_decoder_archive.cmake
    COMMENT "Making the object of libtaramil2dec.a (taramil2dec_ names only)"
    VERBATIM)
  set_source_files_properties(${taramil2dec_object} PROPERTIES EXTERNAL_OBJECT ON GENERATED ON)
  target_sources(taramil2dec_static PRIVATE ${taramil2dec_object})
  set_target_properties(taramil2dec_static PROPERTIES LINKER_LANGUAGE CXX)
endif()
set_target_properties(taramil2dec_static PROPERTIES OUTPUT_NAME taramil2dec)
target_include_directories(taramil2dec_static PUBLIC
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/engine/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_link_libraries(taramil2dec_static PUBLIC Threads::Threads ${CMAKE_DL_LIBS})
if(WIN32 AND TARAMIL_WAVE_OUT STREQUAL "winmm")
  target_link_libraries(taramil2dec_static PUBLIC winmm)
endif()
target_compile_definitions(taramil2dec_static INTERFACE TARAMIL2DEC_STATIC)

# Components decoder_runtime (the shared library) and decoder_development (header,
# archive, plain .so link, taramil2dec.pc, the CMake package).
include(CMakePackageConfigHelpers)
set_target_properties(taramil2dec PROPERTIES EXPORT_NAME taramil2dec)
set_target_properties(taramil2dec_static PROPERTIES EXPORT_NAME taramil2dec_static)
install(TARGETS taramil2dec EXPORT taramil2decTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT decoder_runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT decoder_runtime
          NAMELINK_COMPONENT decoder_development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT decoder_development)
install(TARGETS taramil2dec_static EXPORT taramil2decTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT decoder_development)
install(FILES ${PROJECT_SOURCE_DIR}/engine/include/taramil2_decoder.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT decoder_development)
if(WIN32)
  return()
endif()

# The CMake package (Linux), installed and in the build tree (CMAKE_PREFIX_PATH pointing
# at the build folder finds it there, with the targets of this build).
set(taramil2dec_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/taramil2dec)
install(EXPORT taramil2decTargets NAMESPACE taramil2dec::
        DESTINATION ${taramil2dec_cmake_dir} COMPONENT decoder_development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/taramil2decConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/taramil2decConfig.cmake
  INSTALL_DESTINATION ${taramil2dec_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/taramil2decConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/taramil2decConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/taramil2decConfigVersion.cmake
        DESTINATION ${taramil2dec_cmake_dir} COMPONENT decoder_development)
set(taramil2dec_build_cmake_dir ${PROJECT_BINARY_DIR}/lib/cmake/taramil2dec)
export(EXPORT taramil2decTargets NAMESPACE taramil2dec::
       FILE ${taramil2dec_build_cmake_dir}/taramil2decTargets.cmake)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/taramil2decConfig.cmake.in
  ${taramil2dec_build_cmake_dir}/taramil2decConfig.cmake
  INSTALL_DESTINATION ${taramil2dec_build_cmake_dir} INSTALL_PREFIX ${PROJECT_BINARY_DIR})
configure_file(${CMAKE_CURRENT_BINARY_DIR}/taramil2decConfigVersion.cmake
               ${taramil2dec_build_cmake_dir}/taramil2decConfigVersion.cmake COPYONLY)

set(CMAKE_DL_LIBS_FLAG "")
if(CMAKE_DL_LIBS)
  set(CMAKE_DL_LIBS_FLAG "-l${CMAKE_DL_LIBS}")
endif()
# Installed: the folders relative to the file's own (pkgconfig/ in the library folder);
# the prefix is the one installed to, known only when the installation runs.
set(prefix "@prefix@")
set(pc_to_libdir "..")
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(pc_includedir "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH pc_to_include /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root/${CMAKE_INSTALL_INCLUDEDIR})
  set(pc_includedir "\${pcfiledir}/${pc_to_include}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/taramil2dec.pc.in
               ${CMAKE_CURRENT_BINARY_DIR}/taramil2dec.pc.in @ONLY)
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  set(pc \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/taramil2dec.pc\")
  message(STATUS \"Installing: \${pc}\")
  configure_file(\"${CMAKE_CURRENT_BINARY_DIR}/taramil2dec.pc.in\" \"\${pc}\" @ONLY)
" COMPONENT decoder_development)
# In the build tree (PKG_CONFIG_PATH=BUILD/lib/pkgconfig): the library where the build
# puts it, the header in the sources.
set(prefix "${PROJECT_BINARY_DIR}")
file(RELATIVE_PATH pc_to_libdir ${PROJECT_BINARY_DIR}/lib/pkgconfig
     ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(pc_includedir "${PROJECT_SOURCE_DIR}/engine/include")
configure_file(${PROJECT_SOURCE_DIR}/cmake/taramil2dec.pc.in
               ${PROJECT_BINARY_DIR}/lib/pkgconfig/taramil2dec.pc @ONLY)
