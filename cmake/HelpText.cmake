# Reading vesk's help text in CMake scripts (the man page, the README's usage check).

# vesk_help_section_names(<out> <help text> <section>): the names that a section of
# the help lists ("Subcommands:", "Positionals:"), one per line "  name  text".
function(vesk_help_section_names out help section)
  # Lines become list elements: no semicolon of the text may split one.
  string(REPLACE "\r" "" lines "${help}")
  string(REPLACE ";" "," lines "${lines}")
  string(REPLACE "\n" ";" lines "${lines}")
  set(names "")
  set(inside FALSE)
  foreach(line IN LISTS lines)
    if(line STREQUAL "${section}")
      set(inside TRUE)
    elseif(inside AND line MATCHES "^  ([A-Za-z][A-Za-z-]*) ")
      list(APPEND names ${CMAKE_MATCH_1})
    elseif(inside AND NOT line MATCHES "^   ")
      set(inside FALSE)
    endif()
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()
