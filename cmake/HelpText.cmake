# Reading sections of program output in CMake scripts: vesk's help (the man page,
# the README's usage check) and a DLL's export table (the package test).

# vesk_section_items(<out> <text> <heading> <item> [<continuation>]): the lines after
# the first line matching <heading>, up to the first line that matches neither <item>
# nor <continuation>; <out> gets the first capture group of <item> of each.
function(vesk_section_items out text heading item)
  set(continuation "${ARGV4}")
  # Lines become list elements: no semicolon of the text may split one.
  string(REPLACE "\r" "" lines "${text}")
  string(REPLACE ";" "," lines "${lines}")
  string(REPLACE "\n" ";" lines "${lines}")
  set(items "")
  set(inside FALSE)
  foreach(line IN LISTS lines)
    if(NOT inside)
      if(line MATCHES "${heading}")
        set(inside TRUE)
      endif()
    elseif(line MATCHES "${item}")
      list(APPEND items "${CMAKE_MATCH_1}")
    elseif(NOT continuation OR NOT line MATCHES "${continuation}")
      break()
    endif()
  endforeach()
  set(${out} "${items}" PARENT_SCOPE)
endfunction()

# vesk_help_section_names(<out> <help text> <section>): the names that a section of
# the help lists ("Subcommands:", "Positionals:"), one per line "  name  text", a
# long text wrapped onto lines indented further.
function(vesk_help_section_names out help section)
  vesk_section_items(names "${help}" "^${section}$" "^  ([A-Za-z][A-Za-z-]*) " "^   ")
  set(${out} "${names}" PARENT_SCOPE)
endfunction()
