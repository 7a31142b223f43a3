# Header-only libraries of the simulator and the tool.
#
# Native builds take them through their CMake packages. The mingw compilers must
# not search /usr/include (it holds glibc headers), so the Windows build sees the
# two header-only libraries through a folder of links that holds nothing else.
add_library(vesk_third_party INTERFACE)
if(CMAKE_CROSSCOMPILING)
  set(VESK_THIRD_PARTY_INCLUDE ${CMAKE_BINARY_DIR}/third_party/include)
  file(MAKE_DIRECTORY ${VESK_THIRD_PARTY_INCLUDE})
  foreach(dir nlohmann CLI)
    if(NOT EXISTS /usr/include/${dir})
      message(FATAL_ERROR "/usr/include/${dir} is missing: install nlohmann-json3-dev and libcli11-dev")
    endif()
    file(CREATE_LINK /usr/include/${dir} ${VESK_THIRD_PARTY_INCLUDE}/${dir} SYMBOLIC)
  endforeach()
  target_include_directories(vesk_third_party SYSTEM INTERFACE ${VESK_THIRD_PARTY_INCLUDE})
else()
  find_package(nlohmann_json 3 REQUIRED)
  target_link_libraries(vesk_third_party INTERFACE nlohmann_json::nlohmann_json)
  if(VESK_BUILD_TOOLS)
    find_package(CLI11 2 REQUIRED)
    target_link_libraries(vesk_third_party INTERFACE CLI11::CLI11)
  endif()
endif()
