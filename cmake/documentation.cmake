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

# Manual pages (Linux), compressed as Debian keeps them: taramil2-decode(1) beside the
# tool, orvaneplayer(1) with the player.
if(NOT WIN32)
  include(GNUInstallDirs)
  find_program(TARAMIL_GZIP gzip)
  set(man_pages taramil2-decode tools)
  if(TARAMIL_BUILD_PLAYER)
    list(APPEND man_pages orvaneplayer player)
  endif()
  set(man_outputs "")
  while(man_pages)
    list(POP_FRONT man_pages page component)
    set(source ${PROJECT_SOURCE_DIR}/doc/${page}.1)
    if(TARAMIL_GZIP)
      set(page_file ${CMAKE_CURRENT_BINARY_DIR}/doc/${page}.1.gz)
      add_custom_command(OUTPUT ${page_file}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/doc
        COMMAND ${TARAMIL_GZIP} -9n -c ${source} > ${page_file}
        DEPENDS ${source})
      list(APPEND man_outputs ${page_file})
    else()
      set(page_file ${source})
    endif()
    install(FILES ${page_file} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  endwhile()
  add_custom_target(manpages ALL DEPENDS ${man_outputs})
endif()
