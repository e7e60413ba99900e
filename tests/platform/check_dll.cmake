# SPDX-License-Identifier: BSD-2-Clause
# Checks that the DLL LIBRARY exports exactly the eighteen DLL_Orvo functions,
# undecorated (no leading underscore, no @N suffix), and imports nothing but
# system DLLs (the C and C++ runtimes and the thread library are linked in).
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p failed on ${LIBRARY}")
endif()

# Export name table: lines "\t[   n] Name" after "[Ordinal/Name Pointer] Table"
# up to the next empty line. Brackets are turned into <> first: CMake lists do
# not split inside square brackets.
string(REPLACE "[" "<" dump "${dump}")
string(REPLACE "]" ">" dump "${dump}")
set(header "<Ordinal/Name Pointer> Table\n")
string(FIND "${dump}" "${header}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${LIBRARY} has no export name table")
endif()
string(LENGTH "${header}" skip)
math(EXPR at "${at} + ${skip}")
string(SUBSTRING "${dump}" ${at} -1 exports)
string(FIND "${exports}" "\n\n" end)
if(NOT end EQUAL -1)
  string(SUBSTRING "${exports}" 0 ${end} exports)
endif()
string(REGEX MATCHALL "> +[^ \t\n]+" entries "${exports}")
set(found "")
foreach(entry ${entries})
  string(REGEX REPLACE "^> +" "" name "${entry}")
  list(APPEND found "${name}")
endforeach()
list(SORT found)
set(expected
  DLL_OrvoCheckFrameHead DLL_OrvoCodecClose DLL_OrvoCodecCloseDS DLL_OrvoCodecDecode
  DLL_OrvoCodecDecodeEx DLL_OrvoCodecDownscale DLL_OrvoCodecEncode DLL_OrvoCodecGetBuild
  DLL_OrvoCodecGetVersion DLL_OrvoCodecLastError DLL_OrvoCodecLastErrorEx DLL_OrvoCodecOpen
  DLL_OrvoCodecOpenDS DLL_OrvoCodecOpenEx DLL_OrvoCodecTestCheckSum DLL_OrvoCodecTruncate
  DLL_OrvoSetDecDefault DLL_OrvoSetEncDefault)
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "exported names differ.\nfound:    ${found}\nexpected: ${expected}")
endif()

# Imported DLLs: only those every Windows installation has.
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
set(system_dlls kernel32.dll msvcrt.dll user32.dll advapi32.dll ntdll.dll)
set(names "")
foreach(entry ${imports})
  string(REGEX REPLACE "^DLL Name: " "" dll "${entry}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" lower)
  list(APPEND names "${dll}")
  list(FIND system_dlls "${lower}" known)
  if(known EQUAL -1)
    message(FATAL_ERROR "${LIBRARY} imports ${dll}, which is not a system DLL (imports: ${names})")
  endif()
endforeach()
message(STATUS "exports: the eighteen DLL_Orvo functions; imports: ${names}")
