# SPDX-License-Identifier: BSD-2-Clause
# The install layout, as a library's -dev package has it:
#
#   bin/orvo                                the tool
#   lib/orvo/orvo-containers.so             its Matroska, AVI and MOV (libavformat), which it
#                                           loads from there when it meets a container
#   include/orvo/orvo.h, orvo.hpp           the C interface and the C++ wrapper
#   lib/liborvo.so.1.0.0, .so.1, .so        the shared library, its soname and link names
#   lib/liborvo.a                           the static library
#   lib/cmake/orvo/                         orvoConfig.cmake, orvoConfigVersion.cmake and the
#                                           targets orvo::orvo (shared) and orvo::orvo_static
#   lib/pkgconfig/orvo.pc                   with the Libs.private a static C link needs
#   share/man/man1/orvo.1                   the tool's manual page
#   share/doc/orvo/                         README.md, LICENSE, CHANGELOG.md, examples/
#
# Everything installed lands in the packages of cmake/Package.cmake.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ORVO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/orvo)

install(TARGETS orvo orvo_static EXPORT orvoTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/orvo/orvo.h ${PROJECT_SOURCE_DIR}/include/orvo/orvo.hpp
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvo)

# The CMake package: find_package(orvo 1.0) takes any 1.x.
install(EXPORT orvoTargets NAMESPACE orvo:: DESTINATION ${ORVO_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/orvoConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/orvoConfig.cmake INSTALL_DESTINATION ${ORVO_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/orvoConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/orvoConfig.cmake ${PROJECT_BINARY_DIR}/orvoConfigVersion.cmake
        DESTINATION ${ORVO_CMAKE_DIR})

# The pkg-config file is written when it is installed, for the prefix it is
# installed to (cmake --install --prefix, a package's /usr).
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE ${CMAKE_INSTALL_${dir}})
    set(ORVO_PC_${dir} ${CMAKE_INSTALL_${dir}})
  else()
    set(ORVO_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
set(ORVO_PC_PREFIX "@ORVO_PC_PREFIX@")  # filled in at install time
configure_file(${CMAKE_CURRENT_LIST_DIR}/orvo.pc.in ${PROJECT_BINARY_DIR}/orvo.pc.in @ONLY)
file(RELATIVE_PATH pc_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
install(CODE "set(ORVO_PC_TEMPLATE \"${PROJECT_BINARY_DIR}/orvo.pc.in\")
set(ORVO_PC_DESTINATION \"${CMAKE_INSTALL_LIBDIR}/pkgconfig\")
set(ORVO_PC_TO_PREFIX \"${pc_to_prefix}\")")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/InstallPkgConfig.cmake)

# The documents, the examples (with their sources only: they build against
# the installed package as shown in examples/README.md) and the manual page.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/README.md ${PROJECT_SOURCE_DIR}/examples/y4m_round_trip.c
              ${PROJECT_SOURCE_DIR}/examples/truncate_half.cpp
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The tool. Where the library lands in a folder the dynamic loader searches
# anyway (a package's /usr/lib) the tool carries no search path; elsewhere
# (/usr/local, /opt/orvo, a tarball) it finds the library from its own place,
# so that the installed tree can be moved.
if(TARGET orvo_cli)
  file(RELATIVE_PATH tool_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set_target_properties(orvo_cli PROPERTIES INSTALL_RPATH "$ORIGIN/${tool_to_lib}")
  install(TARGETS orvo_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The folder the tool looks in (tools/container_module.cmake); the module needs no search path.
  if(TARGET orvo_containers)
    install(TARGETS orvo_containers LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/orvo)
  endif()
  install(FILES ${PROJECT_BINARY_DIR}/doc/orvo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(CODE "set(ORVO_TOOL \"${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:orvo_cli>\")
set(ORVO_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
set(ORVO_SYSTEM_LIBDIRS \"${CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES};${CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES}\")")
  install(CODE [[
    if(NOT IS_ABSOLUTE "${ORVO_LIBDIR}")
      set(ORVO_LIBDIR "${CMAKE_INSTALL_PREFIX}/${ORVO_LIBDIR}")
    endif()
    list(FIND ORVO_SYSTEM_LIBDIRS "${ORVO_LIBDIR}" at)  # install scripts know no IN_LIST
    if(at GREATER -1)
      file(RPATH_REMOVE FILE "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${ORVO_TOOL}")
    endif()]])
endif()
