# Installation of the engine library, included from engine/CMakeLists.txt.
#
# Components (the Debian packages of cmake/packaging.cmake follow them):
#   runtime      libtaramil2.so.1.0 and its soname link libtaramil2.so.1 (Windows:
#                taramil2.dll in bin/)
#   development  the plain libtaramil2.so link, taramil2.h, taramil2.pc and the CMake
#                package giving taramil2::taramil2 (Windows: the import library)
include(CMakePackageConfigHelpers)

set_target_properties(taramil2 PROPERTIES EXPORT_NAME taramil2)
install(TARGETS taramil2 EXPORT taramil2Targets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
          NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/engine/include/taramil2.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

set(taramil2_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/taramil2)
install(EXPORT taramil2Targets NAMESPACE taramil2::
        DESTINATION ${taramil2_cmake_dir} COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/taramil2Config.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/taramil2Config.cmake
  INSTALL_DESTINATION ${taramil2_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/taramil2ConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/taramil2Config.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/taramil2ConfigVersion.cmake
        DESTINATION ${taramil2_cmake_dir} COMPONENT development)

if(NOT WIN32)
  # taramil2.pc names absolute folders: the prefix is the one installed to, known only
  # when the installation runs (cmake --install --prefix, or /usr in the packages).
  set(prefix "@prefix@")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/taramil2.pc.in
                 ${CMAKE_CURRENT_BINARY_DIR}/taramil2.pc.in @ONLY)
  install(CODE "
    set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
    set(pc \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/taramil2.pc\")
    message(STATUS \"Installing: \${pc}\")
    configure_file(\"${CMAKE_CURRENT_BINARY_DIR}/taramil2.pc.in\" \"\${pc}\" @ONLY)
  " COMPONENT development)
endif()
