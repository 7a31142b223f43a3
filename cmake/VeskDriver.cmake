# vesk_add_port_driver(<target> OUTPUT_NAME <name> SOURCES <files...> [EXPORTS <prefix>...])
#
# A port driver: a shared library whose entries are looked up by their plain names.
# Windows: __stdcall entries exported undecorated (--kill-at), runtime linked in.
# POSIX: -Bsymbolic, so that the driver's calls to its own entries stay inside the
# driver even though the library that loads it exports the same names. EXPORTS: the
# prefixes of the names the driver exports (such as Lk); a version script then
# keeps every other symbol inside the driver, the instantiations of standard
# templates above all (the standard headers give them default visibility).
function(vesk_add_port_driver target)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME" "SOURCES;EXPORTS" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/drivers)
  if(WIN32)
    string(TOUPPER ${ARG_OUTPUT_NAME} upper)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${upper} PREFIX "" SUFFIX ".DLL")
    target_link_options(${target} PRIVATE -Wl,--kill-at)
  else()
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
    target_link_options(${target} PRIVATE -Wl,-Bsymbolic)
    if(ARG_EXPORTS)
      set(script "{\n  global:\n")
      foreach(prefix IN LISTS ARG_EXPORTS)
        string(APPEND script "    ${prefix}*;\n")
      endforeach()
      string(APPEND script "  local:\n    *;\n};\n")
      set(map ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
      file(WRITE ${map} "${script}")
      target_link_options(${target} PRIVATE -Wl,--version-script=${map})
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
    endif()
  endif()
endfunction()
