# Makes the package of the build with cpack (a Debian package natively, a zip on
# Windows), unpacks it into a folder of its own, checks what it holds, then builds
# a user's C program against the unpacked files and runs it (under Wine for the
# zip): it must print the library's version text.
#
# cmake -DBUILD_DIR=<build> -DWORK=<folder> -DCONSUMER=<source> -DC_COMPILER=<cc>
#       -DFORMAT=deb|zip [-DEMULATOR=<runner...>] [-DNM=<nm>] [-DREADELF=<readelf>] [-DOBJDUMP=<objdump>]
#       [-DGENERATOR=<gen>] -P package_consumers.cmake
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
    if(NOT EXISTS ${root}/${file})
      message(FATAL_ERROR "the package lacks ${file}")
    endif()
  endforeach()
endfunction()

file(REMOVE_RECURSE ${WORK})
set(root ${WORK}/unpacked)
file(MAKE_DIRECTORY ${root})
if(FORMAT STREQUAL "deb")
  run("cpack" cpack --config ${BUILD_DIR}/CPackConfig.cmake -G DEB -B ${WORK}/packages)
  file(GLOB package ${WORK}/packages/*.deb)
  run("unpacking ${package}" dpkg-deb -x ${package} ${root})
  set(prefix ${root}/usr)
  file(GLOB_RECURSE library RELATIVE ${prefix} ${prefix}/lib/libvesk32.so.*.*)
  file(GLOB_RECURSE pc_file ${prefix}/*/vesk32.pc)
  get_filename_component(libdir ${pc_file} DIRECTORY)
  get_filename_component(libdir ${libdir} DIRECTORY)
  file(RELATIVE_PATH libdir ${prefix} ${libdir})
  expect_files(${prefix} include/vesk32.h ${libdir}/cmake/vesk32/vesk32Config.cmake ${libdir}/vesk32/libvsim32.so
    ${libdir}/vesk32/libvser32.so bin/vesk share/man/man1/vesk.1.gz share/bash-completion/completions/vesk share/doc/vesk32/LICENSE
    share/vesk32/default-settings.reg)
  if(NOT library)
    message(FATAL_ERROR "the package lacks the versioned library")
  endif()
  foreach(driver libvsim32.so libvser32.so)
    if(EXISTS ${prefix}/${libdir}/${driver})
      message(FATAL_ERROR "the port driver ${driver} is in the public library folder")
    endif()
  endforeach()
  # The installed library carries no run path: it finds its drivers by its own folder.
  run("readelf" ${READELF} -d ${prefix}/${library})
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
else()
  run("cpack" cpack --config ${BUILD_DIR}/CPackConfig.cmake -G ZIP -B ${WORK}/packages)
  file(GLOB package ${WORK}/packages/*.zip)
  run("unpacking ${package}" ${CMAKE_COMMAND} -E chdir ${root} ${CMAKE_COMMAND} -E tar xf ${package})
  expect_files(${root} bin/VESK32.DLL bin/VSIM32.DLL bin/VSER32.DLL bin/vesk.exe lib/libVESK32.dll.a lib/vesk32.def
    include/vesk32.h lib/pkgconfig/vesk32.pc README.md LICENSE)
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
