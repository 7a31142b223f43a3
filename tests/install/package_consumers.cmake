# Makes the package of the build with cpack (a Debian package natively, a zip on
# Windows), unpacks it into a folder of its own, checks what it holds, then builds
# a user's C program against the unpacked files and runs it (under Wine for the
# zip): it must print the library's version text.
#
# cmake -DBUILD_DIR=<build> -DWORK=<folder> -DCONSUMER=<source> -DC_COMPILER=<cc>
#       -DFORMAT=deb|zip -DVERSION=<project version> [-DLIBDIR=<lib folder below the prefix>]
#       [-DEMULATOR=<runner...>] [-DNM=<nm>] [-DREADELF=<readelf>] [-DOBJDUMP=<objdump>]
#       [-DGENERATOR=<gen>] -P package_consumers.cmake
#
# The Debian packages: each unpacked alone and checked for its own files, lintian
# with no error and no warning, then all unpacked into one scratch root, where the
# C consumer and the examples are built and run, and the Python package is used.
include(${CMAKE_CURRENT_LIST_DIR}/consumer_checks.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/HelpText.cmake)

# The port driver exports its entries (names with one of the prefixes) and nothing else.
function(expect_deb_driver_exports driver prefixes)
  run("nm" ${NM} -D --defined-only ${driver})
  string(REPLACE "\n" ";" symbols "${output}")
  foreach(symbol IN LISTS symbols)
    if(symbol MATCHES " ([A-Za-z_][A-Za-z0-9_]*)$" AND NOT CMAKE_MATCH_1 MATCHES "^(${prefixes})")
      message(FATAL_ERROR "${driver} exports ${CMAKE_MATCH_1}")
    endif()
  endforeach()
endfunction()

function(expect_dll_driver_exports dll prefixes)
  run("objdump" ${OBJDUMP} -p ${dll})
  # The lines "[   0] LkClose" below the table's heading.
  vesk_section_items(exported "${output}" "Ordinal/Name Pointer" "^[ \t]*\\[ *[0-9]+\\] (.+)$")
  list(LENGTH exported count)
  if(count LESS 10)
    message(FATAL_ERROR "the export table of ${dll} lists ${count} names:\n${output}")
  endif()
  foreach(name IN LISTS exported)
    if(NOT name MATCHES "^(${prefixes})")
      message(FATAL_ERROR "${dll} exports ${name}")
    endif()
  endforeach()
endfunction()

function(expect_files root)
  foreach(file IN LISTS ARGN)
    if(NOT EXISTS ${root}/${file} AND NOT IS_SYMLINK ${root}/${file})
      message(FATAL_ERROR "the package lacks ${file}")
    endif()
  endforeach()
endfunction()

file(REMOVE_RECURSE ${WORK})
set(root ${WORK}/unpacked)
file(MAKE_DIRECTORY ${root})
if(FORMAT STREQUAL "deb")
  run("cpack" cpack --config ${BUILD_DIR}/CPackConfig.cmake -G DEB -B ${WORK}/packages)
  run("dpkg" dpkg --print-architecture)
  string(STRIP "${output}" ARCH)
  # The library package is named after the SONAME's major version.
  string(REGEX MATCH "^[0-9]+" major "${VERSION}")
  set(library_package libvesk32-${major})
  set(packages ${library_package}_${VERSION}_${ARCH} libvesk32-dev_${VERSION}_${ARCH} vesk32-tools_${VERSION}_${ARCH}
    python3-vesk32_${VERSION}_all)
  # What each package must hold (below /usr), and what only the library package may.
  set(${library_package}_files "${LIBDIR}/libvesk32.so.${major}" "${LIBDIR}/libvesk32.so.${VERSION}"
    "${LIBDIR}/vesk32/libvsim32.so" "${LIBDIR}/vesk32/libvser32.so")
  set(libvesk32-dev_files include/vesk32.h include/vsim32.h "${LIBDIR}/libvesk32.so" "${LIBDIR}/pkgconfig/vesk32.pc"
    "${LIBDIR}/cmake/vesk32/vesk32Config.cmake" share/doc/libvesk32-dev/README.md share/doc/libvesk32-dev/CHANGELOG.md
    share/doc/libvesk32-dev/docs/api.md share/doc/libvesk32-dev/docs/fs-format.md
    share/doc/libvesk32-dev/drivers/sim/README.md share/doc/libvesk32-dev/drivers/serial/README.md
    share/doc/libvesk32-dev/examples/CMakeLists.txt)
  set(vesk32-tools_files bin/vesk share/man/man1/vesk.1.gz share/bash-completion/completions/vesk
    share/vesk32/default-settings.reg)
  set(python3-vesk32_files lib/python3/dist-packages/vesk32/__init__.py lib/python3/dist-packages/vesk32/py.typed)
  foreach(package IN LISTS packages)
    set(deb ${WORK}/packages/${package}.deb)
    if(NOT EXISTS ${deb})
      file(GLOB made ${WORK}/packages/*.deb)
      message(FATAL_ERROR "cpack made no ${package}.deb, but: ${made}")
    endif()
    string(REGEX REPLACE "_.*" "" name ${package})
    file(MAKE_DIRECTORY ${WORK}/one/${name})
    run("unpacking ${package}" dpkg-deb -x ${deb} ${WORK}/one/${name})
    expect_files(${WORK}/one/${name}/usr ${${name}_files} share/doc/${name}/copyright share/doc/${name}/changelog.gz)
    run("unpacking ${package} into the scratch root" dpkg-deb -x ${deb} ${root})
    run("dpkg-deb -f ${package}" dpkg-deb -f ${deb} Version)
    string(STRIP "${output}" version)
    if(NOT version STREQUAL VERSION)
      message(FATAL_ERROR "${package} has the version ${version}, not the project's ${VERSION}")
    endif()
  endforeach()
  # The distribution's checks: no error and no warning on any package.
  list(TRANSFORM packages PREPEND ${WORK}/packages/)
  list(TRANSFORM packages APPEND .deb)
  execute_process(COMMAND lintian --fail-on error,warning --tag-display-limit 0 ${packages}
                  RESULT_VARIABLE lintian_result OUTPUT_VARIABLE lintian_output ERROR_VARIABLE lintian_output)
  if(NOT lintian_result EQUAL 0)
    message(FATAL_ERROR "lintian finds faults in the packages (${lintian_result}):\n${lintian_output}")
  endif()
  run("dpkg-deb -I" dpkg-deb -I ${WORK}/packages/${library_package}_${VERSION}_${ARCH}.deb)
  if(NOT output MATCHES "shlibs" OR NOT output MATCHES "triggers" OR output MATCHES "postinst|postrm")
    message(FATAL_ERROR "the library package needs a shlibs file and the ldconfig trigger, no scripts:\n${output}")
  endif()

  set(prefix ${root}/usr)
  set(libdir ${LIBDIR})
  set(library ${libdir}/libvesk32.so.${VERSION})
  run("readelf" ${READELF} -d ${prefix}/${library})
  if(NOT output MATCHES "SONAME\\)[^\n]*\\[libvesk32\\.so\\.${major}\\]")
    message(FATAL_ERROR "the library's SONAME does not match its package ${library_package}:\n${output}")
  endif()
  foreach(driver libvsim32.so libvser32.so)
    if(EXISTS ${prefix}/${libdir}/${driver})
      message(FATAL_ERROR "the port driver ${driver} is in the public library folder")
    endif()
  endforeach()
  # The installed library carries no run path: it finds its drivers by its own folder.
  if(output MATCHES "RUNPATH|RPATH")
    message(FATAL_ERROR "the installed library carries a run path:\n${output}")
  endif()
  expect_deb_driver_exports(${prefix}/${libdir}/vesk32/libvsim32.so "Lk|Vsim")
  expect_deb_driver_exports(${prefix}/${libdir}/vesk32/libvser32.so "Lk|Vser")

  # The packaged tool finds the packaged library, and on a machine without settings
  # the packaged simulated bus in the library's private folder of drivers.
  run("the packaged vesk" ${prefix}/bin/vesk --version)
  expect_version("the packaged vesk")
  file(MAKE_DIRECTORY ${WORK}/home)
  run("the packaged vesk on a fresh machine"
      env -u VESK32_REGISTRY -u VSIM32_BUS -u VSIM32_BUS_DIR -u VSIM32_STATE_DIR -u XDG_CONFIG_HOME -u XDG_STATE_HOME
          HOME=${WORK}/home ${prefix}/bin/vesk devices --family 0C)
  if(NOT output MATCHES "0C[0-9A-F]+ +0C +8192 bytes NVRAM")
    message(FATAL_ERROR "the packaged vesk did not list the simulated bus:\n${output}")
  endif()

  set(ENV{PKG_CONFIG_PATH} ${prefix}/${libdir}/pkgconfig)
  run("pkg-config" pkg-config --cflags --libs vesk32)
  string(STRIP "${output}" flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  run("building the pkg-config consumer" ${C_COMPILER} ${CONSUMER}/version_consumer.c ${flags}
      -Wl,-rpath,${prefix}/${libdir} -o ${WORK}/pkg_config_consumer)
  run("the pkg-config consumer" ${WORK}/pkg_config_consumer)
  expect_version("the pkg-config consumer of the Debian package")

  run("configuring the package consumer" ${CMAKE_COMMAND} -S ${CONSUMER} -B ${WORK}/package -G ${GENERATOR}
      -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_PREFIX_PATH=${prefix})
  run("building the package consumer" ${CMAKE_COMMAND} --build ${WORK}/package)
  run("the package consumer" ${WORK}/package/version_consumer)
  expect_version("the CMake package consumer of the Debian package")

  # The examples, from the package's docs, built against the scratch root and run on
  # the packaged simulated bus: port 0 holds two NVRAM devices, port 1 an EPROM
  # device. The settings name the driver by its plain name: the library finds it in
  # its private folder of drivers.
  set(run_env ${WORK}/run)
  file(MAKE_DIRECTORY ${run_env}/home ${run_env}/buses)
  file(WRITE ${run_env}/buses/port0.json "{\"version\": 1, \"devices\": [{\"family\": \"0C\", \"serial\": 1}]}")
  file(WRITE ${run_env}/buses/port1.json "{\"version\": 1, \"devices\": [{\"family\": \"0B\", \"serial\": 1}]}")
  file(WRITE ${run_env}/settings.reg "Windows Registry Editor Version 5.00\n\n"
    "[HKEY_CURRENT_USER\\Software\\Corvane\\Vantor Drivers]\n\"TYPE0\"=\"libvsim32.so\"\n")
  set(on_the_bus env -u XDG_CONFIG_HOME -u XDG_STATE_HOME -u VSIM32_BUS -u VSIM32_STATE_DIR HOME=${run_env}/home
    VESK32_REGISTRY=${run_env}/settings.reg VSIM32_BUS_DIR=${run_env}/buses LD_LIBRARY_PATH=${prefix}/${libdir})
  run("configuring the examples" ${CMAKE_COMMAND} -S ${prefix}/share/doc/libvesk32-dev/examples -B ${WORK}/examples
      -G ${GENERATOR} -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_PREFIX_PATH=${prefix})
  run("building the examples" ${CMAKE_COMMAND} --build ${WORK}/examples)
  # example, port, what its output must hold; a vesk step before it, when it needs one.
  set(steps
    "list_devices|0|0C01000000000032  256 pages of 32 bytes, memory kind 1: [^\n]*NVRAM\n1 devices"
    "vesk:format --port 0 --type 0 --family 0C|0|formatted"
    "vesk:put --text hello-from-vesk /HELO.0 --port 0 --type 0 --family 0C|0|wrote 15 bytes to /HELO.0"
    "read_files|0|files of 0C01000000000032:\n  HELO.0  15 bytes: hello-from-vesk"
    "write_in_job|1|0B01000000000081: NOTE.1 programmed \\(27 bytes\\)"
    "read_files|1|  NOTE.1  27 bytes: written in one program pass")
  foreach(step IN LISTS steps)
    string(REPLACE "|" ";" step "${step}")
    list(GET step 0 program)
    list(GET step 1 port)
    list(GET step 2 expected)
    if(program MATCHES "^vesk:(.*)")
      separate_arguments(arguments UNIX_COMMAND "${CMAKE_MATCH_1}")
      run("the packaged vesk ${CMAKE_MATCH_1}" ${on_the_bus} ${prefix}/bin/vesk ${arguments})
    else()
      run("the example ${program}" ${on_the_bus} ${WORK}/examples/${program} ${port} 0)
    endif()
    if(NOT output MATCHES "${expected}")
      message(FATAL_ERROR "${program} on port ${port} printed:\n${output}\nnot what matches: ${expected}")
    endif()
  endforeach()

  # An application on a fresh machine: no settings, so port type 0 has no driver
  # (vesk alone falls back to its default settings); after vesk config --init the
  # user's settings name the simulated bus, and the application finds the default bus.
  set(fresh env -u VESK32_REGISTRY -u VSIM32_BUS -u VSIM32_BUS_DIR -u XDG_CONFIG_HOME -u XDG_STATE_HOME
    HOME=${run_env}/fresh VSIM32_STATE_DIR=${run_env}/fresh/state LD_LIBRARY_PATH=${prefix}/${libdir})
  file(MAKE_DIRECTORY ${run_env}/fresh)
  execute_process(COMMAND ${fresh} ${WORK}/examples/list_devices RESULT_VARIABLE result OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(result EQUAL 0 OR NOT err MATCHES "starting a session failed \\(VESK_BUS_NOT_LOADED, result -201\\)")
    message(FATAL_ERROR "an application without settings gave ${result}:\n${out}${err}")
  endif()
  run("vesk config --init" ${fresh} ${prefix}/bin/vesk config --init)
  if(NOT EXISTS ${run_env}/fresh/.config/corvane/user.reg)
    message(FATAL_ERROR "vesk config --init wrote no ~/.config/corvane/user.reg:\n${output}")
  endif()
  run("the example list_devices after vesk config --init" ${fresh} ${WORK}/examples/list_devices)
  if(NOT output MATCHES "0C[0-9A-F]+  256 pages of 32 bytes")
    message(FATAL_ERROR "list_devices after vesk config --init printed:\n${output}")
  endif()

  # The packaged Python package loads the packaged library through the loader.
  file(WRITE ${run_env}/list.py "import vesk32\nwith vesk32.Session(0, 0) as session:\n"
    "    print(vesk32.__version__, vesk32.library_version(), *session.devices())\n")
  run("the packaged Python package" ${on_the_bus} PYTHONPATH=${prefix}/lib/python3/dist-packages /usr/bin/python3
      ${run_env}/list.py)
  if(NOT output MATCHES "^${VERSION} [^\n]*VESK32 V4\\.01Beta2[^\n]* 0C01000000000032")
    message(FATAL_ERROR "the packaged Python package printed: ${output}")
  endif()
else()
  run("cpack" cpack --config ${BUILD_DIR}/CPackConfig.cmake -G ZIP -B ${WORK}/packages)
  file(GLOB package ${WORK}/packages/*.zip)
  run("unpacking ${package}" ${CMAKE_COMMAND} -E chdir ${root} ${CMAKE_COMMAND} -E tar xf ${package})
  expect_files(${root} bin/VESK32.DLL bin/VSIM32.DLL bin/VSER32.DLL bin/vesk.exe lib/libVESK32.dll.a lib/vesk32.def
    include/vesk32.h lib/pkgconfig/vesk32.pc README.md LICENSE CHANGELOG.md docs/api.md docs/fs-format.md
    drivers/sim/README.md examples/list_devices.c vesk32-settings.reg)
  # The settings to import name both drivers by the names the DLL finds beside it.
  file(READ ${root}/vesk32-settings.reg settings)
  if(NOT settings MATCHES "\"TYPE0\"=\"VSIM32.DLL\"" OR NOT settings MATCHES "\"TYPE7\"=\"VSER32.DLL\"")
    message(FATAL_ERROR "vesk32-settings.reg does not name both drivers:\n${settings}")
  endif()
  expect_dll_driver_exports(${root}/bin/VSIM32.DLL "Lk|Vsim")
  expect_dll_driver_exports(${root}/bin/VSER32.DLL "Lk|Vser")

  set(ENV{PKG_CONFIG_PATH} ${root}/lib/pkgconfig)
  run("pkg-config" pkg-config --cflags --libs vesk32)
  string(STRIP "${output}" flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  # Beside the DLL, where Windows finds it.
  run("building the consumer" ${C_COMPILER} ${CONSUMER}/version_consumer.c ${flags} -o ${root}/bin/version_consumer.exe)
  run("the consumer" ${EMULATOR} ${root}/bin/version_consumer.exe)
  expect_version("the consumer of the zip")
  run("the packaged vesk" ${EMULATOR} ${root}/bin/vesk.exe --version)
  expect_version("the packaged vesk")
endif()
