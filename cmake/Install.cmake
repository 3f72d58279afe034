# Installation: headers, both libraries (versioned, with SONAME), the program,
# its man page, a CMake package (webprep::webprep, webprep::linkprep),
# pkg-config files, and a Debian package through CPack.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

foreach(lib webprep linkprep)
  target_include_directories(${lib} PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
endforeach()
install(TARGETS webprep linkprep EXPORT webprepTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS webprep_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES include/webprep.h include/linkprep.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES man/webprep.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/webprep)
install(EXPORT webprepTargets NAMESPACE webprep:: DESTINATION ${config_dir})
configure_package_config_file(cmake/webprepConfig.cmake.in
  ${CMAKE_BINARY_DIR}/webprepConfig.cmake INSTALL_DESTINATION ${config_dir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/webprepConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/webprepConfig.cmake ${CMAKE_BINARY_DIR}/webprepConfigVersion.cmake
        DESTINATION ${config_dir})

foreach(lib webprep linkprep)
  set(WP_LIB ${lib})
  if(lib STREQUAL "webprep")
    set(WP_DESCRIPTION "Post-processing passes for HTML saved by Office")
  else()
    set(WP_DESCRIPTION "Href fragment repair for HTML saved by Office")
  endif()
  configure_file(cmake/lib.pc.in ${CMAKE_BINARY_DIR}/${lib}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/${lib}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME webprep)
set(CPACK_PACKAGE_CONTACT "webprep developers <webprep@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
include(CPack)
