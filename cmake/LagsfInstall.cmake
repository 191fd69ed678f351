# The programs' install rules and the Debian packages.
#
# Component `programs`: lagsf (and lagfit when the tools are built), their
# manual pages, the README and the sample series with its attribution, laid
# out in the GNU directories. The library (component `development`,
# LagsfPackage.cmake) and the Python module (component `python`) bring their
# own rules. Never installed: the tests, the benchmarks and the fuzz programs.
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

# The Debian packages (cpack -G DEB in the build folder), one per component:
# lagsf (the programs), lagsf-dev (the library) and python3-lagsf (the module,
# when it is built). Their library dependencies come from dpkg-shlibdeps
# (Debian package dpkg-dev) over the installed files, so they follow whatever
# the programs really link.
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
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL programs development)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME lagsf)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME lagsf-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_PROGRAMS_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "exact single-precision lag sums as a C++ library\n\
The lag-sum kernels of lagsf for any series length and lag count, the\n\
logarithm and lines of its tables, its reading of a series file and lagfit's\n\
fit and interval of a table of sums, as static libraries with headers and a\n\
CMake package (find_package(lagsf), target lagsf::lagsf).")
# The static libraries leave their shared dependencies to the user's link:
# the fit's simulation needs FFTW, which the package's CMake file finds
# through pkg-config.
if(LAGSF_PACKAGE_HAS_FIT)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libfftw3-dev, pkgconf | pkg-config")
endif()
if(TARGET lagsf_python)
  list(APPEND CPACK_COMPONENTS_ALL python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-lagsf)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  # The module is built for one Python 3.X (its extension's ABI), which its
  # install folder names.
  if(LAGSF_PYTHON_INSTALL_DIR MATCHES "python3\\.([0-9]+)")
    set(minor ${CMAKE_MATCH_1})
    math(EXPR next "${minor} + 1")
    set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (>= 3.${minor}), python3 (<< 3.${next}), python3-numpy")
  else()
    set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3, python3-numpy")
  endif()
  set(CPACK_COMPONENT_PYTHON_DESCRIPTION
      "exact single-precision lag sums for Python and numpy\n\
The lagsf module: lag_sums gives the sums behind lagsf's table as a float32\n\
array, bit for bit, and table their logarithms.")
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/build/" "/\\\\.git/" "/\\\\.cache/")
include(CPack)
