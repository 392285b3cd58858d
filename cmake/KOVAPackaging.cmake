# Debian packages through CPack: `cpack -G DEB` in a build tree configured
# with CMAKE_INSTALL_PREFIX=/usr (the "packages" preset) gives
#   libkovahxmxml1     the shared libraries (component Runtime)
#   libkovahxmxml-dev  headers, CMake package, pkg-config file, the
#                      libraries' unversioned names (component Development)
#   kovahxmxml-tools   hxmxml and its manual page (component Tools)
# The runtime package is named after the SOVERSION, so that two major
# versions can be installed side by side; the tool is a package of its own
# for the same reason. Each package carries the copyright file and the
# Debian changelog (made from CHANGELOG.md) in /usr/share/doc/PACKAGE.
set(KOVA_PACKAGE_MAINTAINER "KOVAHxmXML maintainers <kovahxmxml-maintainers@kovahxmxml.org>"
  CACHE STRING "Maintainer of the Debian packages: a name and an address, \"Name <address>\"")

set(CPACK_PACKAGE_NAME "kovahxmxml")
set(CPACK_PACKAGE_VENDOR "KOVAHxmXML")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
# No CPACK_PACKAGE_DESCRIPTION_SUMMARY: CPack would put one summary before
# every package's description, where each package has its own first line.
set(CPACK_PACKAGE_CONTACT "${KOVA_PACKAGE_MAINTAINER}")
set(CPACK_GENERATOR "DEB")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime Development)
if(KOVA_BUILD_TOOLS)
  list(APPEND CPACK_COMPONENTS_ALL Tools)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE "kovahxmxml")
set(CPACK_DEBIAN_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(_kova_deb_version "${CPACK_DEBIAN_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
# Without the debugging information of the RelWithDebInfo build.
set(CPACK_STRIP_FILES ON)

# Descriptions: the first line is the package's summary, the others one
# paragraph, which CPack indents as the control file wants.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME "libkovahxmxml${PROJECT_VERSION_MAJOR}")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "library for the XML documents of the translation product's modules
KOVAHxmXML writes and reads the XML documents of the 3D-model translation
product's modules; KOVAPlatform, its platform layer, brings the XML parser,
DOM and serializer of its own. This package holds the shared libraries.")
# The C and C++ runtimes it needs, found by dpkg-shlibdeps; a shlibs file
# for packages built against it; the ldconfig trigger, which runs ldconfig
# once after all packages of an installation or removal.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA "${PROJECT_SOURCE_DIR}/cmake/debian/triggers")
# CPack adds maintainer scripts that call ldconfig themselves to any
# package with a library in /usr/lib; with the trigger they are surplus,
# and the step after packaging takes them out again.
set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/debian/DropLdconfigScripts.cmake")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME "libkovahxmxml-dev")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "development files of the KOVAHxmXML library
The public headers of KOVAHxmXML and KOVAPlatform, the CMake package
(find_package(KOVAHxmXML)) and the pkg-config file kovahxmxml.pc.")
# The headers match one build of the libraries exactly.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME} (= ${_kova_deb_version})")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME "kovahxmxml-tools")
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION text)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "inspection tool for the documents of KOVAHxmXML
hxmxml checks that the XML documents of the translation product's modules
are well-formed, prints their standard Header block (as text or JSON) and
the outline of their elements, reading them as the library does.")
# The C and C++ runtimes from dpkg-shlibdeps; the libraries of this build or
# a later one of the same major version.
# dpkg-shlibdeps runs in the component's staging folder: our libraries are
# found in the runtime package's, beside it.
set(CPACK_DEBIAN_TOOLS_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "../Runtime${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}")
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME} (>= ${_kova_deb_version})")

# The files every Debian package carries in /usr/share/doc/PACKAGE, and its
# lintian overrides. They are left out of a plain `cmake --install`
# (EXCLUDE_FROM_ALL), which has no package to name, and installed with each
# component, as CPack installs.
find_program(KOVA_GZIP gzip)
mark_as_advanced(KOVA_GZIP)
if(UNIX AND NOT APPLE AND KOVA_GZIP)
  include("${PROJECT_SOURCE_DIR}/cmake/debian/DebianFiles.cmake")
  set(_kova_debian_dir "${PROJECT_BINARY_DIR}/debian")
  kova_debian_changelog("${PROJECT_SOURCE_DIR}/CHANGELOG.md" "${CPACK_DEBIAN_PACKAGE_SOURCE}"
    "${CPACK_DEBIAN_PACKAGE_RELEASE}" "${KOVA_PACKAGE_MAINTAINER}" "${_kova_debian_dir}/changelog.Debian")
  # -n: no name or time stamp inside, so the same text gives the same bytes.
  execute_process(COMMAND "${KOVA_GZIP}" -9nf "${_kova_debian_dir}/changelog.Debian"
    RESULT_VARIABLE _kova_gzip_status)
  if(NOT _kova_gzip_status EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${_kova_debian_dir}/changelog.Debian")
  endif()
  kova_debian_copyright("${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in"
    "${PROJECT_SOURCE_DIR}/tests/conformance/xmlconf/LICENSE-W3C.txt" "${KOVA_PACKAGE_MAINTAINER}"
    "${_kova_debian_dir}/copyright")
  foreach(component IN LISTS CPACK_COMPONENTS_ALL)
    string(TOUPPER "${component}" _kova_upper)
    set(_kova_package "${CPACK_DEBIAN_${_kova_upper}_PACKAGE_NAME}")
    install(FILES "${_kova_debian_dir}/copyright" "${_kova_debian_dir}/changelog.Debian.gz"
      DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/${_kova_package}"
      COMPONENT ${component} EXCLUDE_FROM_ALL)
    install(FILES "${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides"
      DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides" RENAME "${_kova_package}"
      COMPONENT ${component} EXCLUDE_FROM_ALL)
  endforeach()
endif()
include(CPack)
