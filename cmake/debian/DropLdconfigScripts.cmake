# Runs after CPack has built the Debian packages (CPACK_POST_BUILD_SCRIPTS,
# with CPACK_PACKAGE_FILES): takes out of each package the postinst and
# postrm that CPack writes to call ldconfig. The packages' ldconfig trigger
# does that once for a whole installation or removal, and a maintainer
# script of their own is left in none of them.
find_program(_kova_dpkg_deb dpkg-deb REQUIRED)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${package}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND "${_kova_dpkg_deb}" --raw-extract "${package}" "${tree}"
    COMMAND_ERROR_IS_FATAL ANY)
  set(changed FALSE)
  foreach(script postinst postrm)
    set(path "${tree}/DEBIAN/${script}")
    if(EXISTS "${path}")
      file(READ "${path}" text)
      # Only CPack's own script, which does nothing but call ldconfig.
      string(REGEX REPLACE "#[^\n]*\n|set -e\n|if \\[ \"\\$1\" = \"[a-z]+\" \\]; then\n|fi\n|[ \t\n]" "" rest "${text}")
      if(NOT rest STREQUAL "ldconfig")
        message(FATAL_ERROR "${package}: ${script} does more than call ldconfig:\n${text}")
      endif()
      file(REMOVE "${path}")
      set(changed TRUE)
    endif()
  endforeach()
  if(changed)
    execute_process(COMMAND "${_kova_dpkg_deb}" --root-owner-group --build "${tree}" "${package}"
      OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(REMOVE_RECURSE "${tree}")
endforeach()
