# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) on the staging folders of the
# Debian packages, after the components are installed into them and before
# the packages are made: what Debian asks of every package beyond the
# project's installed files.
#
# - /usr/share/doc/<package>/copyright, the machine-readable copyright file;
# - /usr/share/doc/<package>/changelog.Debian.gz;
# - manual pages compressed (man1/lagsf.1 becomes man1/lagsf.1.gz).
#
# Compression is `gzip -9n`: the best ratio, and no name or time stamp in
# the header, so that the same files give the same package.
#
# CPACK_LAGSF_DEBIAN_PACKAGES maps each component to its package
# (programs=lagsf), CPACK_LAGSF_DEBIAN_DIR holds the configured copyright
# file and changelog.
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
endforeach()
