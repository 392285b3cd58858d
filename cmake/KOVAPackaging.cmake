# Debian packages through CPack: `cpack -G DEB` in a build tree configured
# with CMAKE_INSTALL_PREFIX=/usr (the "packages" preset) gives
#   libkovahxmxml1     the shared libraries and hxmxml (component Runtime)
#   libkovahxmxml-dev  headers, CMake package, pkg-config file, the
#                      libraries' unversioned names (component Development)
# The runtime package is named after the SOVERSION, so that two major
# versions can be installed side by side.
set(CPACK_PACKAGE_NAME "kovahxmxml")
set(CPACK_PACKAGE_VENDOR "KOVAHxmXML")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Writing and reading the XML documents of the 3D-model translation product")
set(CPACK_PACKAGE_CONTACT "KOVAHxmXML developers <kovahxmxml@localhost>")
set(CPACK_GENERATOR "DEB")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime Development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
# Without the debugging information of the RelWithDebInfo build.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME "libkovahxmxml${PROJECT_VERSION_MAJOR}")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "XML documents of the translation product's modules: shared libraries
 KOVAHxmXML and its platform layer KOVAPlatform (with their own XML parser,
 DOM and serializer), and the hxmxml inspection tool.")
# The C and C++ runtimes it needs, found by dpkg-shlibdeps; a shlibs file
# for packages built against it; ldconfig after installing and removing.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME "libkovahxmxml-dev")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "XML documents of the translation product's modules: development files
 The public headers, the CMake package (find_package(KOVAHxmXML)) and the
 pkg-config file kovahxmxml.pc.")
# The headers match one build of the libraries exactly.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
  "${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME} (= ${CPACK_DEBIAN_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})")
include(CPack)
