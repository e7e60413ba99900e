# SPDX-License-Identifier: BSD-2-Clause
# Run by `cmake --install` (and by CPack): writes orvo.pc for the prefix the
# files go to. A package for /usr gets the plain prefix=/usr that pkg-config
# leaves out of the flags; any other prefix is taken from where orvo.pc lies,
# so that the tree may be moved (a tarball, a staging folder).
# In: ORVO_PC_TEMPLATE (orvo.pc.in, configured but for @ORVO_PC_PREFIX@), ORVO_PC_DESTINATION (relative to the prefix),
# ORVO_PC_TO_PREFIX (from the pkgconfig folder up to the prefix).
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(prefix "/usr")
else()
  set(prefix "\${pcfiledir}/${ORVO_PC_TO_PREFIX}")
endif()
file(READ "${ORVO_PC_TEMPLATE}" text)
string(REPLACE "@ORVO_PC_PREFIX@" "${prefix}" text "${text}")
get_filename_component(written "${ORVO_PC_TEMPLATE}" DIRECTORY)
file(WRITE "${written}/orvo.pc" "${text}")
file(INSTALL "${written}/orvo.pc" DESTINATION "${CMAKE_INSTALL_PREFIX}/${ORVO_PC_DESTINATION}")
