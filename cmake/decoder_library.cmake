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

# The archive holds the engine's objects too (the exports as well), so a program needs
# nothing else; it takes the objects, not the engine's include root.
add_library(taramil2dec_static STATIC)
foreach(p taramil_decoder_api ${TARAMIL_ENGINE_PARTS})
  target_sources(taramil2dec_static PRIVATE $<TARGET_OBJECTS:${p}>)
endforeach()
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
# archive, plain .so link, taramil2dec.pc).
install(TARGETS taramil2dec
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT decoder_runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT decoder_runtime
          NAMELINK_COMPONENT decoder_development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT decoder_development)
install(TARGETS taramil2dec_static
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT decoder_development)
install(FILES ${PROJECT_SOURCE_DIR}/engine/include/taramil2_decoder.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT decoder_development)

if(NOT WIN32)
  # As taramil2.pc: the prefix is the one installed to.
  set(prefix "@prefix@")
  set(CMAKE_DL_LIBS_FLAG "")
  if(CMAKE_DL_LIBS)
    set(CMAKE_DL_LIBS_FLAG "-l${CMAKE_DL_LIBS}")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/taramil2dec.pc.in
                 ${CMAKE_CURRENT_BINARY_DIR}/taramil2dec.pc.in @ONLY)
  install(CODE "
    set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
    set(pc \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/taramil2dec.pc\")
    message(STATUS \"Installing: \${pc}\")
    configure_file(\"${CMAKE_CURRENT_BINARY_DIR}/taramil2dec.pc.in\" \"\${pc}\" @ONLY)
  " COMPONENT decoder_development)
endif()
