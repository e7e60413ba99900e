# SPDX-License-Identifier: BSD-2-Clause
# The container module, orvo-containers.so: the container code and what it
# uses of the tool's files, with the one export of container_module.cpp; and
# the tool's side, container_loader.cpp, which loads it. The module lives
# where the tool looks for it, at the same place from the tool in the build
# tree as in an install (cmake/Install.cmake): lib/orvo/ beside its bin/.
# Included by tools/CMakeLists.txt where libavformat is found.
include(GNUInstallDirs)
file(RELATIVE_PATH tool_to_module ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR}/orvo)
add_library(orvo_containers MODULE container_module.cpp container_format.cpp output_file.cpp y4m.cpp)
target_link_libraries(orvo_containers PRIVATE orvo_container_code)
target_link_options(orvo_containers PRIVATE -Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/container_module.map)
if(NOT ORVO_SANITIZE AND NOT ORVO_TSAN)
  target_link_options(orvo_containers PRIVATE -Wl,--no-undefined)
endif()
set_target_properties(orvo_containers PROPERTIES
  PREFIX "" OUTPUT_NAME orvo-containers LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${tool_to_module}
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/container_module.map)

target_sources(orvo_cli PRIVATE container_loader.cpp)
target_compile_definitions(orvo_cli PRIVATE
  ORVO_CONTAINER_MODULE="${tool_to_module}/$<TARGET_FILE_NAME:orvo_containers>"
  ORVO_LIBAVFORMAT_VERSION="${ORVO_LIBAV_libavformat_VERSION}")
target_link_libraries(orvo_cli PRIVATE ${CMAKE_DL_LIBS})
add_dependencies(orvo_cli orvo_containers)  # a tool is built with its module
