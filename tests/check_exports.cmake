# SPDX-License-Identifier: BSD-2-Clause
# Checks that LIBRARY exports exactly the eighteen DLL_Orvo functions.
execute_process(COMMAND nm -D --defined-only ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[ \t][TtDdBbRrWwVviI] [^\n]+" entries "${symbols}")
set(found "")
foreach(entry ${entries})
  string(REGEX REPLACE "^[ \t][A-Za-z] " "" name "${entry}")
  string(STRIP "${name}" name)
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
  message(FATAL_ERROR "exported symbols differ.\nfound:    ${found}\nexpected: ${expected}")
endif()
message(STATUS "exports: the eighteen DLL_Orvo functions")
