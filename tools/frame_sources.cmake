# SPDX-License-Identifier: BSD-2-Clause
# The frame check and the frame source of the tool: they need nothing but
# orvo.hpp and the standard library, so other hosts and the fuzz targets
# build them from this list.
set(ORVO_FRAME_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/frame_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_judge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reference_tracker.cpp)
