# GoogleTest for the tests: the installed package when there is one (Debian's
# libgtest-dev, vcpkg's gtest, the MinGW build's own), else the release below,
# downloaded and built with the tests. Gives the targets GTest::gtest and
# GTest::gtest_main either way.
include(FetchContent)

set(KOVA_GOOGLETEST_URL "https://github.com/google/googletest/archive/refs/tags/v1.14.0.tar.gz"
  CACHE STRING "Where to download GoogleTest from when it is not installed")
set(_kova_gtest_default_url "https://github.com/google/googletest/archive/refs/tags/v1.14.0.tar.gz")
set(_kova_gtest_hash "")
if(KOVA_GOOGLETEST_URL STREQUAL _kova_gtest_default_url)
  set(_kova_gtest_hash "SHA256=8ad598c73ad796e0d8280b082cebd82a630d73e73cd3c70057938a6501bba5d7")
endif()

set(_kova_gtest_url "${KOVA_GOOGLETEST_URL}")
find_package(GTest QUIET)
if(NOT GTest_FOUND)
  # Fetched here, not by FetchContent itself, so that a machine without the
  # network learns what to do instead of reading a failed build step.
  set(_kova_gtest_archive "${CMAKE_BINARY_DIR}/_deps/googletest-download/googletest.tar.gz")
  if(NOT EXISTS "${_kova_gtest_archive}")
    message(STATUS "GoogleTest is not installed: downloading ${KOVA_GOOGLETEST_URL}")
    file(DOWNLOAD "${KOVA_GOOGLETEST_URL}" "${_kova_gtest_archive}.part"
      STATUS _kova_gtest_status TLS_VERIFY ON)
    list(GET _kova_gtest_status 0 _kova_gtest_code)
    if(NOT _kova_gtest_code EQUAL 0)
      file(REMOVE "${_kova_gtest_archive}.part")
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
    if(_kova_gtest_hash)
      file(SHA256 "${_kova_gtest_archive}.part" _kova_gtest_actual)
      if(NOT "SHA256=${_kova_gtest_actual}" STREQUAL _kova_gtest_hash)
        file(REMOVE "${_kova_gtest_archive}.part")
        message(FATAL_ERROR "The GoogleTest archive from ${KOVA_GOOGLETEST_URL} is not the one expected "
          "(SHA-256 ${_kova_gtest_actual}); install libgtest-dev instead")
      endif()
    endif()
    file(RENAME "${_kova_gtest_archive}.part" "${_kova_gtest_archive}")
  endif()
  set(_kova_gtest_url "${_kova_gtest_archive}")
endif()

FetchContent_Declare(googletest
  URL "${_kova_gtest_url}"
  DOWNLOAD_EXTRACT_TIMESTAMP TRUE
  FIND_PACKAGE_ARGS NAMES GTest)
# Only what the tests use, nothing installed with our package, and on
# Windows the same C runtime as the tests.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
FetchContent_MakeAvailable(googletest)
