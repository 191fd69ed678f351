# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) on the staging folders of the
# Debian packages, after the components are installed into them and before
# the packages are made: what Debian asks of every package beyond the
# project's installed files.
#
# - /usr/share/doc/<package>/copyright, the machine-readable copyright file;
# - /usr/share/doc/<package>/changelog.Debian.gz;
# - manual pages compressed (man1/lagsf.1 becomes man1/lagsf.1.gz);
# - the licence the programs install beside the README (doc/lagsf/LICENSE)
#   made a link to the copyright file, which holds its text: one copy, and
#   the README's link to it still resolves;
# - the Python package moved from lib/python3.X/dist-packages, where
#   `cmake --install` puts it so that Debian's python3 finds it under
#   /usr/local too, to lib/python3/dist-packages, Debian's one folder for
#   the modules of every Python 3 (the extension's file name names its ABI);
# - lagsf.pc's prefix made the package's own (/usr), should cpack have
#   installed it under its staging folder.
#
# Compression is `gzip -9n`: the best ratio, and no name or time stamp in
# the header, so that the same files give the same package.
#
# CPACK_LAGSF_DEBIAN_PACKAGES maps each component to its package
# (programs=lagsf), CPACK_LAGSF_DEBIAN_DIR holds the configured copyright
# file and changelog, CPACK_LAGSF_PYTHON_INSTALL_DIR is the Python package's
# folder below the prefix and CPACK_LAGSF_PC_FILE lagsf.pc's path below it.
find_program(LAGSF_GZIP gzip REQUIRED)

function(lagsf_gzip file)
  execute_process(COMMAND ${LAGSF_GZIP} -9nf ${file} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip -9n failed on ${file}")
  endif()
endfunction()

set(usr "${CPACK_PACKAGING_INSTALL_PREFIX}")
foreach(pair IN LISTS CPACK_LAGSF_DEBIAN_PACKAGES)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 component)
  list(GET pair 1 package)
  set(root "${CPACK_TEMPORARY_DIRECTORY}/${component}")
  if(NOT IS_DIRECTORY "${root}")
    continue()
  endif()
  set(doc "${root}${usr}/share/doc/${package}")
  file(MAKE_DIRECTORY "${doc}")
  file(COPY_FILE "${CPACK_LAGSF_DEBIAN_DIR}/copyright" "${doc}/copyright")
  file(COPY_FILE "${CPACK_LAGSF_DEBIAN_DIR}/changelog" "${doc}/changelog.Debian")
  lagsf_gzip("${doc}/changelog.Debian")
  file(GLOB pages "${root}${usr}/share/man/man*/*")
  foreach(page IN LISTS pages)
    if(NOT page MATCHES "\\.gz$")
      lagsf_gzip("${page}")
    endif()
  endforeach()
  if(EXISTS "${doc}/LICENSE" AND NOT IS_SYMLINK "${doc}/LICENSE")
    file(REMOVE "${doc}/LICENSE")
    file(CREATE_LINK copyright "${doc}/LICENSE" SYMBOLIC)
  endif()
  if(CPACK_LAGSF_PYTHON_INSTALL_DIR MATCHES "^lib/python3\\.[0-9]+/dist-packages$"
     AND IS_DIRECTORY "${root}${usr}/${CPACK_LAGSF_PYTHON_INSTALL_DIR}")
    file(MAKE_DIRECTORY "${root}${usr}/lib/python3")
    file(RENAME "${root}${usr}/${CPACK_LAGSF_PYTHON_INSTALL_DIR}" "${root}${usr}/lib/python3/dist-packages")
    # lib/python3.X, left empty.
    get_filename_component(versioned "${root}${usr}/${CPACK_LAGSF_PYTHON_INSTALL_DIR}" DIRECTORY)
    file(GLOB left "${versioned}/*")
    if(NOT left)
      file(REMOVE_RECURSE "${versioned}")
    endif()
  endif()
  set(pc "${root}${usr}/${CPACK_LAGSF_PC_FILE}")
  if(CPACK_LAGSF_PC_FILE AND EXISTS "${pc}")
    file(READ "${pc}" text)
    string(REGEX REPLACE "\nprefix=[^\n]*\n" "\nprefix=${usr}\n" text "${text}")
    file(WRITE "${pc}" "${text}")
  endif()
endforeach()
