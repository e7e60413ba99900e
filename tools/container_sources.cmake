# SPDX-License-Identifier: BSD-2-Clause
# The tool's Matroska, AVI and MOV input and output, through libavformat,
# libavcodec and libavutil where pkg-config finds them and a program links
# with them (a -m32 build does not link the machine's 64-bit ones). Sets
# ORVO_HAVE_CONTAINERS, ORVO_CONTAINER_SOURCES (the reader and the writer,
# or without the libraries the file that refuses containers) and
# ORVO_CONTAINER_LIBS. Only the tool's container module, the tool's tests and
# the fuzz target use them; the codec library depends on nothing. Included
# once, by the top folder.
set(ORVO_CONTAINERS AUTO CACHE STRING
    "Containers in the tool: AUTO (where libavformat links), ON (required), OFF")
set_property(CACHE ORVO_CONTAINERS PROPERTY STRINGS AUTO ON OFF)
set(ORVO_HAVE_CONTAINERS OFF)
if(NOT ORVO_CONTAINERS STREQUAL "OFF")
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(ORVO_LIBAV QUIET IMPORTED_TARGET GLOBAL libavformat libavcodec libavutil)
  endif()
  if(ORVO_LIBAV_FOUND)
    include(CheckCXXSourceCompiles)
    set(CMAKE_REQUIRED_LIBRARIES PkgConfig::ORVO_LIBAV)
    check_cxx_source_compiles("extern \"C\" {\n#include <libavformat/avformat.h>\n}\nint main() { return avformat_version() == 0; }"
                              ORVO_LIBAV_LINKS)
    unset(CMAKE_REQUIRED_LIBRARIES)
    set(ORVO_HAVE_CONTAINERS ${ORVO_LIBAV_LINKS})
  endif()
  if(ORVO_CONTAINERS STREQUAL "ON" AND NOT ORVO_HAVE_CONTAINERS)
    message(FATAL_ERROR "ORVO_CONTAINERS is ON, but libavformat, libavcodec and libavutil were not found or do not "
                        "link (./scripts/install-deps installs them)")
  endif()
endif()
set(ORVO_CONTAINER_SOURCES "")
if(ORVO_HAVE_CONTAINERS)
  message(STATUS "orvo tool: Matroska, AVI and MOV through libavformat ${ORVO_LIBAV_libavformat_VERSION}")
  foreach(file container_reader container_writer libav_io libav_messages)
    list(APPEND ORVO_CONTAINER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/${file}.cpp)
  endforeach()
  set(ORVO_CONTAINER_LIBS PkgConfig::ORVO_LIBAV)
else()
  message(STATUS "orvo tool: bare .orvo streams only (libavformat's development files not found, or not linkable)")
  list(APPEND ORVO_CONTAINER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/containers_absent.cpp)
  set(ORVO_CONTAINER_LIBS "")
endif()
