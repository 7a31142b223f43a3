# The packages a user installs: `cpack` in a build folder makes the Debian packages
# on Linux and a zip on Windows, from the same install rules as `cmake --install`.
#
# Debian: four packages, split as distributions ship a library, from the install
# components:
#   libvesk32-<major>  (library)  the shared library (named by its SONAME major) and
#                                 the port drivers in its private folder
#                                 <libdir>/vesk32/
#   libvesk32-dev      (dev)      header, the drivers' control headers, the link
#                                 name, the CMake package, pkg-config, the docs and
#                                 the examples
#   vesk32-tools       (tools)    vesk, its compressed man page, bash completion and
#                                 the default settings
#   python3-vesk32     (python)   the Python package (architecture all)
# each with its copyright file and changelog; the library package with a shlibs
# file and the ldconfig trigger (no maintainer scripts).
#
# Windows zip: VESK32.DLL, its import library and vesk32.def, the header,
# VSIM32.DLL and VSER32.DLL beside the DLL, vesk.exe, the docs, and
# vesk32-settings.reg naming both drivers for `reg import`.

# The version is the project's (CMakeLists.txt); the changelog must have its entry.
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md VESK_CHANGELOG_HEADING REGEX "^## [0-9]" LIMIT_COUNT 1)
if(NOT VESK_CHANGELOG_HEADING MATCHES "^## ${PROJECT_VERSION} \\(([0-9]+)-([0-9]+)-([0-9]+)\\)")
  message(FATAL_ERROR "CHANGELOG.md must begin with the entry of this version: \"## ${PROJECT_VERSION} (YYYY-MM-DD)\", "
                      "not \"${VESK_CHANGELOG_HEADING}\"")
endif()
set(VESK_RELEASE_DATE "${CMAKE_MATCH_1}-${CMAKE_MATCH_2}-${CMAKE_MATCH_3}")

set(VESK_PACKAGE_MAINTAINER "VESK32 Developers <maintainers@vesk32.example.org>" CACHE STRING
  "The Maintainer field of the Debian packages: the packager's name and address")

# What the user reads: the README (whose links name docs/ and the drivers'
# READMEs by these relative paths), the docs, the changelog and the examples.
set(VESK_USER_DOCS README.md CHANGELOG.md docs/api.md docs/fs-format.md drivers/sim/README.md
  drivers/serial/README.md)
set(VESK_EXAMPLES examples/README.md examples/CMakeLists.txt examples/common.h examples/find_device.h examples/list_devices.c examples/read_files.c
  examples/write_in_job.c)

if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . COMPONENT dev)
  foreach(doc IN LISTS VESK_USER_DOCS VESK_EXAMPLES)
    get_filename_component(folder ${doc} DIRECTORY)
    install(FILES ${PROJECT_SOURCE_DIR}/${doc} DESTINATION ./${folder} COMPONENT dev)
  endforeach()
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/windows-settings.reg DESTINATION . RENAME vesk32-settings.reg
    COMPONENT library)
else()
  set(VESK_LIBRARY_PACKAGE libvesk32-${PROJECT_VERSION_MAJOR})
  set(VESK_PACKAGES ${VESK_LIBRARY_PACKAGE} libvesk32-dev vesk32-tools python3-vesk32)
  set(VESK_COMPONENTS library dev tools python)
  foreach(doc IN LISTS VESK_USER_DOCS VESK_EXAMPLES)
    get_filename_component(folder ${doc} DIRECTORY)
    install(FILES ${PROJECT_SOURCE_DIR}/${doc} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libvesk32-dev/${folder}
      COMPONENT dev)
  endforeach()

  # The Python package, where Debian's python3 finds packages of the system.
  file(GLOB VESK_PYTHON_MODULES ${PROJECT_SOURCE_DIR}/python/vesk32/*.py)
  install(FILES ${VESK_PYTHON_MODULES} ${PROJECT_SOURCE_DIR}/python/vesk32/py.typed
    DESTINATION lib/python3/dist-packages/vesk32 COMPONENT python)
  install(FILES ${PROJECT_SOURCE_DIR}/python/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/python3-vesk32
    COMPONENT python)

  # Every package's copyright file (the machine-readable format, the license text
  # from LICENSE) and changelog (Debian's format, compressed without a time stamp).
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" holder "${license}")
  set(holder "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "^MIT License\n+" "" license "${license}")
  string(REGEX REPLACE "\n+$" "" license "${license}")
  string(REPLACE "\n\n" "\n.\n" license "${license}")
  string(REPLACE "\n" "\n " license "${license}")
  set(VESK_COPYRIGHT ${CMAKE_BINARY_DIR}/packaging/copyright)
  file(WRITE ${VESK_COPYRIGHT}
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: ${PROJECT_NAME}\n\n"
    "Files: *\nCopyright: ${holder}\nLicense: Expat\n ${license}\n")

  execute_process(COMMAND date -u -R -d "${VESK_RELEASE_DATE} 00:00:00" OUTPUT_VARIABLE release_date
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE date_result)
  if(NOT date_result EQUAL 0)
    message(FATAL_ERROR "date cannot read the release date ${VESK_RELEASE_DATE} of CHANGELOG.md")
  endif()
  set(VESK_DEBIAN_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog)
  file(WRITE ${VESK_DEBIAN_CHANGELOG}
    "${PROJECT_NAME} (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
    "  * Release ${PROJECT_VERSION}: the changes are listed in CHANGELOG.md, in\n"
    "    /usr/share/doc/libvesk32-dev/.\n\n"
    " -- ${VESK_PACKAGE_MAINTAINER}  ${release_date}\n")
  add_custom_command(OUTPUT ${VESK_DEBIAN_CHANGELOG}.gz
    COMMAND gzip -9 -n -c ${VESK_DEBIAN_CHANGELOG} > ${VESK_DEBIAN_CHANGELOG}.gz
    DEPENDS ${VESK_DEBIAN_CHANGELOG} VERBATIM)
  add_custom_target(vesk_debian_changelog ALL DEPENDS ${VESK_DEBIAN_CHANGELOG}.gz)
  foreach(package component IN ZIP_LISTS VESK_PACKAGES VESK_COMPONENTS)
    install(FILES ${VESK_COPYRIGHT} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
    install(FILES ${VESK_DEBIAN_CHANGELOG}.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
      RENAME changelog.gz COMPONENT ${component})
  endforeach()
endif()

set(CPACK_PACKAGE_NAME vesk32)
set(CPACK_PACKAGE_VENDOR "the VESK32 developers")
set(CPACK_PACKAGE_CONTACT "${VESK_PACKAGE_MAINTAINER}")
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
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}, its drivers and the vesk tool")
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL ${VESK_COMPONENTS})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VESK_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(exact "(= ${PROJECT_VERSION})")
  # Descriptions: each package's synopsis line, then lines of at most 79
  # characters. cpack puts a package summary of the project's own before the
  # description unless the summary is its default one, so it is that here.
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_NAME} built using CMake")
  string(CONCAT intro
    "VESK32 is the library of a driver package for the Vantor bus, a bus of one\n"
    "data line on which small devices with 64-bit ROM numbers share the line with\n"
    "a bus master. Applications start sessions on ports, search devices, read and\n"
    "write memory pages, packets and files on the devices and program EPROM\n"
    "devices.\n.\n")

  set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${VESK_LIBRARY_PACKAGE})
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
  # The shlibs file (only the library package has a shared library with a SONAME).
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  # The ldconfig trigger instead of maintainer scripts that call ldconfig. cpack
  # writes such scripts unless the package names its own; the package names two
  # that do not exist (cpack passes over them with a warning), and so has none.
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/deb/triggers
    ${CMAKE_BINARY_DIR}/packaging/no-maintainer-script/postinst ${CMAKE_BINARY_DIR}/packaging/no-maintainer-script/postrm)
  string(CONCAT CPACK_COMPONENT_LIBRARY_DESCRIPTION "Vantor bus driver library\n" "${intro}"
    "This package holds the shared library and its port drivers: the simulated\n"
    "bus, which makes everything runnable without hardware, and the serial line\n"
    "bus master.")

  set(CPACK_DEBIAN_DEV_PACKAGE_NAME libvesk32-dev)
  set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${VESK_LIBRARY_PACKAGE} ${exact}")
  string(CONCAT CPACK_COMPONENT_DEV_DESCRIPTION "Vantor bus driver library - development files\n" "${intro}"
    "This package holds the header (the API reference), the CMake package and the\n"
    "pkg-config file, the on-device file system format, the API document and\n"
    "three example programs.")

  set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME vesk32-tools)
  set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION electronics)
  set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "${VESK_LIBRARY_PACKAGE} ${exact}")
  # dpkg-shlibdeps finds the library vesk links in the build folder (the library
  # package is named above: a package being built has no shlibs file installed).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
  # vesk mount unmounts (and mounts without root) with fusermount3.
  set(CPACK_DEBIAN_TOOLS_PACKAGE_RECOMMENDS fuse3)
  string(CONCAT CPACK_COMPONENT_TOOLS_DESCRIPTION "Vantor bus driver library - the vesk command-line tool\n" "${intro}"
    "This package holds vesk, which lists devices, dumps and writes their memory\n"
    "and works with the file system on a device, on the simulated bus or on real\n"
    "ports.")

  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-vesk32)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3:any, ${VESK_LIBRARY_PACKAGE} (>= ${PROJECT_VERSION})")
  string(CONCAT CPACK_COMPONENT_PYTHON_DESCRIPTION "Vantor bus driver library - Python package\n" "${intro}"
    "This package holds the vesk32 Python package, which calls the library\n"
    "through ctypes: sessions, device search, memory and the file system on\n"
    "devices.")
endif()
include(CPack)
