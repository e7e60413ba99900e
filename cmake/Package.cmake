# SPDX-License-Identifier: BSD-2-Clause
# Packages of everything cmake/Install.cmake (and any later install rule)
# installs, made from a release build:
#   cd build/release && cpack -G DEB    orvo_<version>_<arch>.deb, installed to /usr (and
#                                       gstreamer1.0-orvo_<version>_<arch>.deb where the
#                                       plugin is built)
#   cd build/release && cpack -G TGZ    orvo-<version>-Linux.tar.gz, a tree to put anywhere
# The Debian package's dependencies come from dpkg-shlibdeps (dpkg-dev) over
# the binaries it holds, so a binary added later brings its own; its shlibs
# file lets other packages depend on liborvo.so.1 in turn, and its trigger
# runs ldconfig.
set(CPACK_PACKAGE_NAME orvo)
set(CPACK_PACKAGE_VENDOR "The orvo developers")
set(CPACK_PACKAGE_CONTACT "The orvo developers")
# Each package's description: its summary line, then the text.
string(CONCAT CPACK_DEBIAN_ORVO_DESCRIPTION
    "wavelet video codec for 8-bit YUV pictures: library, headers and tool\n"
    "orvo codes 8-bit YUV pictures (planar 4:2:2, 4:2:0 or luma only, progressive or interlaced) into "
    "self-contained frames with a reversible 5/3 integer wavelet and balanced-ternary trit planes. An "
    "untruncated frame decodes exactly; every prefix of a frame still decodes, so frames can be cut to "
    "any size, decoded at reduced resolution or rewritten with fewer levels without decoding.\n"
    "This package holds the shared and static libraries, the C and C++ headers, the CMake and "
    "pkg-config files, the orvo command-line tool, its Matroska, AVI and MOV module and its manual page.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# One Debian package per component: orvo (every install rule without a
# component of its own), and the GStreamer plugin apart, so that the library
# does not depend on GStreamer.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_ORVO_PACKAGE_NAME orvo)
set(CPACK_DEBIAN_GSTREAMER_PACKAGE_NAME gstreamer1.0-orvo)
set(CPACK_DEBIAN_GSTREAMER_PACKAGE_DEPENDS "orvo (= ${PROJECT_VERSION})")
# dpkg-shlibdeps finds the plugin's liborvo.so.1 in the build; the Depends
# above names its package.
get_target_property(library_dir orvo BINARY_DIR)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${library_dir})
string(CONCAT CPACK_DEBIAN_GSTREAMER_DESCRIPTION
    "GStreamer plugin of the orvo wavelet video codec\n"
    "The type finder and the orvoparse, orvodec and orvoenc elements.")

include(CPack)
