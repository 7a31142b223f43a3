# Header-only libraries of the simulator and the tool, and the test frameworks.
#
# The mingw compilers must not search /usr/include (it holds glibc headers), so the
# Windows build sees the two header-only libraries through a folder of links that
# holds nothing else.
set(VESK_THIRD_PARTY_INCLUDE ${CMAKE_BINARY_DIR}/third_party/include)
file(MAKE_DIRECTORY ${VESK_THIRD_PARTY_INCLUDE})
foreach(dir nlohmann CLI)
  if(EXISTS /usr/include/${dir})
    file(CREATE_LINK /usr/include/${dir} ${VESK_THIRD_PARTY_INCLUDE}/${dir} SYMBOLIC)
  endif()
endforeach()
add_library(vesk_third_party INTERFACE)
target_include_directories(vesk_third_party SYSTEM INTERFACE ${VESK_THIRD_PARTY_INCLUDE})
