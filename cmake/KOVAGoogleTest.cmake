# GoogleTest for the tests: the installed package when there is one (Debian's
# libgtest-dev, vcpkg's gtest, the MinGW build's own), else the release below,
# downloaded, checked and built with the tests. Gives the targets GTest::gtest
# and GTest::gtest_main either way.
include(FetchContent)

set(_kova_gtest_default_url "https://github.com/google/googletest/archive/refs/tags/v1.14.0.tar.gz")
set(KOVA_GOOGLETEST_URL "${_kova_gtest_default_url}"
  CACHE STRING "Where to download GoogleTest from when it is not installed")
# The hash is that of the release above; an archive given in its place is
# taken as it is.
set(_kova_gtest_hash "")
if(KOVA_GOOGLETEST_URL STREQUAL _kova_gtest_default_url)
  set(_kova_gtest_hash URL_HASH SHA256=8ad598c73ad796e0d8280b082cebd82a630d73e73cd3c70057938a6501bba5d7)
endif()

FetchContent_Declare(googletest
  URL "${KOVA_GOOGLETEST_URL}"
  ${_kova_gtest_hash}
  DOWNLOAD_EXTRACT_TIMESTAMP TRUE
  FIND_PACKAGE_ARGS NAMES GTest)

# FetchContent looks for the installed package first and downloads only
# without one. Its download, should it fail, reads as a failed build step
# after minutes of retries: the first byte of the archive, asked for here,
# tells at once whether it can be had, and what else to do if not. Once
# fetched, it is not asked for again.
find_package(GTest CONFIG QUIET)
set(_kova_gtest_code 0)
if(NOT GTest_FOUND AND NOT KOVA_GOOGLETEST_FETCHED STREQUAL KOVA_GOOGLETEST_URL)
  message(STATUS "GoogleTest is not installed: downloading ${KOVA_GOOGLETEST_URL}")
  file(DOWNLOAD "${KOVA_GOOGLETEST_URL}" STATUS _kova_gtest_status
    RANGE_START 0 RANGE_END 0 TIMEOUT 60 TLS_VERIFY ON)
  list(GET _kova_gtest_status 0 _kova_gtest_code)
endif()
if(NOT _kova_gtest_code EQUAL 0)
  list(GET _kova_gtest_status 1 _kova_gtest_reason)
  if(CMAKE_CROSSCOMPILING AND WIN32)
    set(_kova_gtest_install "run tools/windows/build-mingw.sh, which builds it for Windows")
  elseif(WIN32)
    set(_kova_gtest_install "vcpkg install gtest:x64-windows")
  else()
    set(_kova_gtest_install "sudo apt-get install libgtest-dev (Debian, Ubuntu)")
  endif()
  message(FATAL_ERROR
    "The tests need GoogleTest, which is neither installed nor downloadable here "
    "(${KOVA_GOOGLETEST_URL}: ${_kova_gtest_reason}). Either\n"
    "  install it: ${_kova_gtest_install};\n"
    "  or point the build at a copy of the archive: -DKOVA_GOOGLETEST_URL=file:///path/to/googletest.tar.gz;\n"
    "  or build without the tests: -DKOVA_BUILD_TESTS=OFF "
    "(cmake --workflow --preset demo needs nothing but a compiler and CMake).")
endif()

# Only what the tests use, nothing installed with our package, and on
# Windows the same C runtime as the tests.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
FetchContent_MakeAvailable(googletest)
if(NOT GTest_FOUND)
  set(KOVA_GOOGLETEST_FETCHED "${KOVA_GOOGLETEST_URL}" CACHE INTERNAL "The GoogleTest archive fetched")
endif()
