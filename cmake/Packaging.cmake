# The packages a user installs: `cpack` in a build folder makes a Debian package
# on Linux and a zip on Windows, from the same install rules as `cmake --install`.
#
# Debian package: the library (with its SONAME), the header, the CMake and
# pkg-config files, the simulated bus in lib/vesk32/, vesk with its man page and
# bash completion, README and LICENSE. Windows zip: VESK32.DLL, its import library
# and vesk32.def, the header, VSIM32.DLL beside the DLL, vesk.exe, README, LICENSE.
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
else()
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME vesk32)
set(CPACK_PACKAGE_VENDOR "the VESK32 developers")
set(CPACK_PACKAGE_CONTACT "the VESK32 developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}, its simulated bus and the vesk tool")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
# Packages carry stripped programs and libraries; the build folder keeps the
# debugging information.
set(CPACK_STRIP_FILES TRUE)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # vesk mount unmounts (and mounts without root) with fusermount3.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fuse3)
endif()
include(CPack)
