# Configures and builds tests/install/parent_project, which includes VESK32 with
# add_subdirectory, with GoogleTest and Google Benchmark out of reach, then runs its
# program: a library user's build needs neither framework.
#
# cmake -DSOURCE=<VESK32 source> -DWORK=<folder> -DGENERATOR=<gen> -DC_COMPILER=<cc>
#       -DCXX_COMPILER=<c++> -P parent_project.cmake
include(${CMAKE_CURRENT_LIST_DIR}/consumer_checks.cmake)
file(REMOVE_RECURSE ${WORK})
run("configuring the parent project" ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/parent_project -B ${WORK}
    -G ${GENERATOR} -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DVESK32_SOURCE=${SOURCE}
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
run("building the parent project" ${CMAKE_COMMAND} --build ${WORK} --target version_consumer --parallel 2)
run("the parent project's program" ${WORK}/version_consumer)
expect_version("the parent project's program")
