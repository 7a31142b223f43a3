# Import library of VESK32.DLL for programs that link the DLL.
#
# The DLL exports most __stdcall entries under their plain names (vesk32.def renames
# "LkSetup@4" to "LkSetup"), but a caller compiled against vesk32.h references the
# decorated symbol "_LkSetup@4". The linker's own import library would only offer the
# plain names, so it is replaced by one that dlltool builds from vesk32.def: the
# decorated symbol of each entry, importing the name the DLL exports.
#
#   cmake -DDEF_FILE=<vesk32.def> -DOUTPUT=<import def> -P ImportLibrary.cmake
if(CMAKE_SCRIPT_MODE_FILE)
  file(STRINGS ${DEF_FILE} lines)
  set(text "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE ";.*" "" line "${line}")
    if(line MATCHES "^[ \t]*([^ \t=]+)[ \t]*=[ \t]*([^ \t]+)[ \t]*$")
      set(exported ${CMAKE_MATCH_1})
      set(internal ${CMAKE_MATCH_2})
      if(exported MATCHES "^_.*@[0-9]+$")
        # Exported decorated: the import names that decorated name.
        string(APPEND text "    ${internal} == ${exported}\n")
      else()
        # With dlltool -k the decoration is dropped from the imported name.
        string(APPEND text "    ${internal}\n")
      endif()
    elseif(line MATCHES "^[ \t]*(LIBRARY|EXPORTS)")
      string(APPEND text "${line}\n")
    endif()
  endforeach()
  file(WRITE ${OUTPUT} "${text}")
  return()
endif()

# vesk_replace_import_library(<target> <def file>)
function(vesk_replace_import_library target def_file)
  set(import_def ${CMAKE_CURRENT_BINARY_DIR}/${target}_import.def)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DDEF_FILE=${def_file} -DOUTPUT=${import_def} -P ${PROJECT_SOURCE_DIR}/cmake/ImportLibrary.cmake
    COMMAND ${CMAKE_DLLTOOL} -k -d ${import_def} -D $<TARGET_FILE_NAME:${target}> -l $<TARGET_LINKER_FILE:${target}>
    VERBATIM)
endfunction()
