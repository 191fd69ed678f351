# Install rules and the Debian package, in one place.
#
# Installed: the programs (lagsf, and lagfit when the tools are built), their
# manual pages, the README and the sample series with its attribution, laid
# out in the GNU directories. Never installed: the layer libraries, the tests,
# the benchmarks and the fuzz programs. Every rule names a component, so that
# a later library package can bring its own rules and components beside these.
include(GNUInstallDirs)

# The manual pages are roff sources with the project's one version filled in.
foreach(page lagsf lagfit)
  configure_file(${PROJECT_SOURCE_DIR}/man/${page}.1.in ${PROJECT_BINARY_DIR}/man/${page}.1 @ONLY)
endforeach()

install(TARGETS lagsf RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
install(FILES ${PROJECT_BINARY_DIR}/man/lagsf.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
if(LAGSF_BUILD_TOOLS)
  install(TARGETS lagfit RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
  install(FILES ${PROJECT_BINARY_DIR}/man/lagfit.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT programs)
install(FILES ${PROJECT_SOURCE_DIR}/examples/README.md
              ${PROJECT_SOURCE_DIR}/examples/sunspots-monthly.dat
              ${PROJECT_SOURCE_DIR}/examples/sunspots.answers
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT programs)

# The Debian package (cpack -G DEB in the build folder). Its library
# dependencies come from dpkg-shlibdeps (Debian package dpkg-dev) over the
# installed programs, so they follow whatever the programs really link.
set(LAGSF_PACKAGE_MAINTAINER "lagsf developers"
    CACHE STRING "Maintainer field of the Debian package (name <address>)")
set(CPACK_PACKAGE_NAME lagsf)
set(CPACK_PACKAGE_VENDOR "lagsf developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "structure-function analysis of a time series, with exact single-precision lag sums")
set(CPACK_PACKAGE_DESCRIPTION
    "lagsf reads up to 50,000 values of a time series and writes, for every lag from 1 to\n\
1,000, ln k beside ln S(k), the logarithm of the sum of squared differences k apart,\n\
formed in single precision in a fixed order so that tables compare bit for bit.\n\
lagfit fits the scaling exponent of such tables and draws their log-log plot.")
set(CPACK_PACKAGE_CONTACT ${LAGSF_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${LAGSF_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/build/" "/\\\\.git/" "/\\\\.cache/")
include(CPack)
