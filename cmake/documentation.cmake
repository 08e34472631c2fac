# The `docs` target: the HTML reference of the public headers, made with Doxygen into
# build/doc/html. Without Doxygen the target says so and does nothing.
find_package(Doxygen QUIET)
configure_file(${PROJECT_SOURCE_DIR}/doc/Doxyfile.in ${CMAKE_CURRENT_BINARY_DIR}/Doxyfile @ONLY)
if(DOXYGEN_FOUND)
  add_custom_target(docs
    COMMAND Doxygen::doxygen ${CMAKE_CURRENT_BINARY_DIR}/Doxyfile
    COMMENT "Writing the HTML reference to ${CMAKE_CURRENT_BINARY_DIR}/doc/html"
    VERBATIM)
else()
  add_custom_target(docs
    COMMAND ${CMAKE_COMMAND} -E echo "doxygen is not installed: no HTML reference made"
    VERBATIM)
endif()

# Manual pages (Linux): taramil2-decode(1) beside the tool, orvaneplayer(1) with the
# player.
if(NOT WIN32)
  include(GNUInstallDirs)
  install(FILES ${PROJECT_SOURCE_DIR}/doc/taramil2-decode.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
  if(TARAMIL_BUILD_PLAYER)
    install(FILES ${PROJECT_SOURCE_DIR}/doc/orvaneplayer.1
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT player)
  endif()
endif()
