# SPDX-License-Identifier: BSD-2-Clause
# The library version lives in include/orvo/orvo.h (ORVO_VERSION_MAJOR, _MINOR,
# _PATCH and _STRING); the project takes it from there, so the header, the
# shared library's version and everything made from PROJECT_VERSION agree.
# Sets ORVO_VERSION; stops when the string does not match the numbers.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../include/orvo/orvo.h _orvo_version_lines
     REGEX "^#define ORVO_VERSION_(MAJOR|MINOR|PATCH|STRING) ")
foreach(_part MAJOR MINOR PATCH STRING)
  set(_value "")
  foreach(_line IN LISTS _orvo_version_lines)
    if(_line MATCHES "^#define ORVO_VERSION_${_part} +\"?([0-9.]+)\"?$")
      set(_value ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(_value STREQUAL "")
    message(FATAL_ERROR "orvo.h: no ORVO_VERSION_${_part}")
  endif()
  set(_orvo_version_${_part} ${_value})
endforeach()
set(ORVO_VERSION ${_orvo_version_MAJOR}.${_orvo_version_MINOR}.${_orvo_version_PATCH})
if(NOT ORVO_VERSION STREQUAL _orvo_version_STRING)
  message(FATAL_ERROR "orvo.h: ORVO_VERSION_STRING \"${_orvo_version_STRING}\" does not match "
                      "the numbers ${ORVO_VERSION}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../include/orvo/orvo.h)
