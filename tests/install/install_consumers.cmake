# Installs the build into a prefix of its own, then builds a user's C program
# against it twice, through the CMake package and through pkg-config, and runs
# both: each must print the library's version text.
#
# cmake -DBUILD_DIR=<build> -DWORK=<folder> -DCONSUMER=<source> -DGENERATOR=<gen>
#       -DC_COMPILER=<cc> -P install_consumers.cmake
include(${CMAKE_CURRENT_LIST_DIR}/consumer_checks.cmake)

file(REMOVE_RECURSE ${WORK})
# A prefix the build was not configured with: the installed files must not depend on it.
set(prefix ${WORK}/moved/prefix)
run("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

run("configuring the package consumer" ${CMAKE_COMMAND} -S ${CONSUMER} -B ${WORK}/package -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_PREFIX_PATH=${prefix})
run("building the package consumer" ${CMAKE_COMMAND} --build ${WORK}/package)
run("the package consumer" ${WORK}/package/version_consumer)
expect_version("the package consumer")

# The flags must lead to this install: nothing else on the machine holds the header
# or the library.
file(GLOB_RECURSE pc_file ${prefix}/*/vesk32.pc)
get_filename_component(pkgconfig_dir "${pc_file}" DIRECTORY)
get_filename_component(libdir "${pkgconfig_dir}" DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pkgconfig_dir})
run("pkg-config" pkg-config --cflags --libs vesk32)
string(STRIP "${output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
run("building the pkg-config consumer" ${C_COMPILER} ${CONSUMER}/version_consumer.c ${flags}
    -Wl,-rpath,${libdir} -o ${WORK}/pkg_config_consumer)
run("the pkg-config consumer" ${WORK}/pkg_config_consumer)
expect_version("the pkg-config consumer")
