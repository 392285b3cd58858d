# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (posix threads
# variant) and runs the resulting programs under Wine, so that add_test,
# gtest_discover_tests and ctest work as on a native build.
#
# KOVA_MINGW_PREFIX names the folder where the Windows builds of the
# dependencies (GoogleTest) are installed; tools/windows/build-mingw.sh fills
# it.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_kova_triplet x86_64-w64-mingw32)
# The posix variant: std::thread and std::mutex need winpthreads, which the
# win32 variant of GCC 12 lacks.
set(CMAKE_C_COMPILER ${_kova_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_kova_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_kova_triplet}-windres)
# Said here, before CMake's own "compiler not found": the toolchain and the
# Windows builds of the dependencies come from one script.
find_program(_kova_mingw_cxx ${CMAKE_CXX_COMPILER})
if(NOT _kova_mingw_cxx)
  # The error stops CMake before it looks for make, which it would then
  # report missing as well: a stand-in (never run) keeps this message alone.
  set(CMAKE_MAKE_PROGRAM make)
  message(FATAL_ERROR "The MinGW-w64 compiler ${CMAKE_CXX_COMPILER} is not installed. "
    "Run tools/windows/build-mingw.sh first (as root on Debian 12): it installs the toolchain "
    "and Wine, builds GoogleTest for Windows, then builds and tests with this preset; "
    "afterwards `cmake --workflow --preset mingw` works on its own.")
endif()

set(KOVA_MINGW_PREFIX "" CACHE PATH
  "Install prefix of the dependencies built for MinGW-w64")
# try_compile projects read this file again; hand them the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KOVA_MINGW_PREFIX)

# Headers and libraries come from the MinGW sysroot and the dependency
# prefix only, never from the build machine; programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${_kova_triplet})
if(KOVA_MINGW_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH "${KOVA_MINGW_PREFIX}")
  list(APPEND CMAKE_PREFIX_PATH "${KOVA_MINGW_PREFIX}")
  # Find modules ask pkg-config for hints (the tests still look for libxml2,
  # their optional oracle): keep them away from the build machine's own .pc
  # files, which describe Linux libraries.
  set(ENV{PKG_CONFIG_LIBDIR} "${KOVA_MINGW_PREFIX}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

get_property(_kova_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT _kova_in_try_compile)
  # Windows finds a program's DLLs beside it: put every executable and DLL of
  # the build in one folder.
  if(NOT CMAKE_RUNTIME_OUTPUT_DIRECTORY)
    set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
  endif()

  # The compiler's runtime DLLs (libstdc++, libgcc_s, winpthread) and those
  # of the dependencies are found through WINEPATH instead of being copied.
  set(_kova_wine_paths "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  if(KOVA_MINGW_PREFIX)
    list(APPEND _kova_wine_paths "${KOVA_MINGW_PREFIX}/bin")
  endif()
  foreach(_kova_dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(
      COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_kova_dll}
      OUTPUT_VARIABLE _kova_dll_path
      OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE _kova_rc)
    if(_kova_rc EQUAL 0 AND IS_ABSOLUTE "${_kova_dll_path}")
      get_filename_component(_kova_dll_dir "${_kova_dll_path}" DIRECTORY)
      get_filename_component(_kova_dll_dir "${_kova_dll_dir}" REALPATH)
      list(APPEND _kova_wine_paths "${_kova_dll_dir}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _kova_wine_paths)

  set(_kova_emulator "${CMAKE_CURRENT_LIST_DIR}/../tools/windows/wine-run.sh")
  get_filename_component(_kova_emulator "${_kova_emulator}" REALPATH)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${_kova_emulator}"
    --prefix "${CMAKE_BINARY_DIR}/wineprefix")
  foreach(_kova_dir IN LISTS _kova_wine_paths)
    list(APPEND CMAKE_CROSSCOMPILING_EMULATOR --path "${_kova_dir}")
  endforeach()
  list(APPEND CMAKE_CROSSCOMPILING_EMULATOR --)
endif()
