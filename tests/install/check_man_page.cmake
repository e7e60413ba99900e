# SPDX-License-Identifier: BSD-2-Clause
# The manual page covers the tool: every subcommand of `orvo --help`, every
# option of each `orvo COMMAND --help` and every exit code the tool's help
# names appear in it.
#   cmake -DTOOL=path/to/orvo -DPAGE=path/to/orvo.1 -P check_man_page.cmake
file(READ ${PAGE} page)
string(REPLACE "\\-" "-" page "${page}")  # roff's minus signs as the tool prints them
set(missing "")

execute_process(COMMAND ${TOOL} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TOOL} --help failed (${rc})")
endif()
string(REGEX MATCH "\nSubcommands:\n(.*)" commands "${help}")
string(REGEX MATCHALL "\n  [a-z]+ " commands "${CMAKE_MATCH_1}")
if(NOT commands)
  message(FATAL_ERROR "no subcommands in `${TOOL} --help`")
endif()
string(REGEX MATCHALL "(^|[ ;])[0-9] [a-z]" codes "${help}")
foreach(code IN LISTS codes)
  string(REGEX MATCH "[0-9]" code "${code}")
  if(NOT page MATCHES "\n\\.B ${code}\n")
    list(APPEND missing "exit code ${code}")
  endif()
endforeach()

foreach(command IN LISTS commands)
  string(STRIP "${command}" command)
  if(NOT page MATCHES "\n\\.SS \"?${command}[ \"\n]")
    list(APPEND missing "subcommand ${command}")
  endif()
  execute_process(COMMAND ${TOOL} ${command} --help OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${TOOL} ${command} --help failed (${rc})")
  endif()
  string(REGEX MATCHALL "\n  (-[a-zA-Z],)?--[a-z][a-z-]*" options "${text}")
  foreach(option IN LISTS options)
    string(REGEX REPLACE "^\n  " "" option "${option}")
    foreach(name IN ITEMS ${option})  # -q,--quiet: both names
      string(REPLACE "," ";" names "${name}")
      foreach(n IN LISTS names)
        if(NOT page MATCHES "${n}[^a-z-]")
          list(APPEND missing "${command} ${n}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(missing)
  list(REMOVE_DUPLICATES missing)
  string(REPLACE ";" ", " missing "${missing}")
  message(FATAL_ERROR "${PAGE} does not describe: ${missing}")
endif()
