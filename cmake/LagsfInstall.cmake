# The programs' install rules and the Debian packages.
#
# Component `programs`: lagsf (and lagfit when the tools are built), their
# manual pages, the README and the sample series with its attribution, laid
# out in the GNU directories. The library (component `development`,
# LagsfPackage.cmake) and the Python module (component `python`) bring their
# own rules. Never installed: the tests, the benchmarks and the fuzz programs.
include(GNUInstallDirs)

# The manual pages are roff sources with the project's one version filled in;
# lagfit's OPTIONS entries are written from its option table (the source of
# --help too) by lagfit_man_options, at build time.
configure_file(${PROJECT_SOURCE_DIR}/man/lagsf.1.in ${PROJECT_BINARY_DIR}/man/lagsf.1 @ONLY)
if(LAGSF_BUILD_TOOLS)
  configure_file(${PROJECT_SOURCE_DIR}/man/lagfit.1.in ${PROJECT_BINARY_DIR}/man/lagfit.1.in @ONLY)
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/man/lagfit.1
    COMMAND lagfit_man_options ${PROJECT_BINARY_DIR}/man/lagfit.1.in
            ${PROJECT_BINARY_DIR}/man/lagfit.1
    DEPENDS lagfit_man_options ${PROJECT_BINARY_DIR}/man/lagfit.1.in
    COMMENT "Writing lagfit's manual page")
  add_custom_target(lagfit_man ALL DEPENDS ${PROJECT_BINARY_DIR}/man/lagfit.1)
endif()

install(TARGETS lagsf RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
install(FILES ${PROJECT_BINARY_DIR}/man/lagsf.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
if(LAGSF_BUILD_TOOLS)
  install(TARGETS lagfit RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
  install(FILES ${PROJECT_BINARY_DIR}/man/lagfit.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
endif()

# The README and every document it links to, at the same relative paths as
# in the repository, so that its links resolve in the installed folder too
# (scripts/package-check.sh checks each one).
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT programs)
install(FILES ${PROJECT_SOURCE_DIR}/tools/lagfit/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/tools/lagfit COMPONENT programs)
# lagfit's README cites the notes of its studies, which hold the full tables.
install(FILES ${PROJECT_SOURCE_DIR}/tools/lagfit/study/line_check.md
              ${PROJECT_SOURCE_DIR}/tools/lagfit/study/exponent.md
              ${PROJECT_SOURCE_DIR}/tools/lagfit/study/multifractal.md
              ${PROJECT_SOURCE_DIR}/tools/lagfit/study/normal_theory.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/tools/lagfit/study COMPONENT programs)
install(FILES ${PROJECT_SOURCE_DIR}/bench/RESULTS.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/bench COMPONENT programs)
install(FILES ${PROJECT_SOURCE_DIR}/examples/README.md
              ${PROJECT_SOURCE_DIR}/examples/sunspots-monthly.dat
              ${PROJECT_SOURCE_DIR}/examples/sunspots.answers
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT programs)

# The Debian packages (cpack -G DEB in the build folder), one per component:
# lagsf (the programs), lagsf-dev (the library) and python3-lagsf (the module,
# when it is built). Their library dependencies come from dpkg-shlibdeps
# (Debian package dpkg-dev) over the installed files, so they follow whatever
# the programs really link. lintian accepts them without an error
# (scripts/package-check.sh runs it). What Debian asks of a package beyond the
# installed files, a copyright file and a changelog in each package's own doc
# folder and manual pages compressed, is added to the packages' staging
# folders by cmake/LagsfDebianFiles.cmake, so that `cmake --install` keeps
# giving the plain files.
#
# The maintainer is LAGSF_PACKAGE_MAINTAINER (cmake/LagsfMaintainer.cmake).
set(CPACK_PACKAGE_NAME lagsf)
set(CPACK_PACKAGE_VENDOR "lagsf developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The licence, for the generators that show one (the Debian packages carry
# it in their copyright files).
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# The Debian revision: the packages are made from the project's own release,
# not as a native Debian package, so their version is <version>-<revision>
# (1.0-1) and each carries changelog.Debian.gz, as Debian names the
# changelog of such a package.
set(LAGSF_DEBIAN_REVISION 1 CACHE STRING "Debian revision of the packages (1.0-<revision>)")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${LAGSF_DEBIAN_REVISION})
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

# Each package's description is its own synopsis (under 80 characters, not
# beginning with the package's name, no full stop, a different one for each
# package) and its extended text, lines under 80 characters. No
# CPACK_PACKAGE_DESCRIPTION_SUMMARY is set: CPack would put it before every
# package's description, giving the three packages one synopsis.
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION
    "structure-function analysis of one time series, with exact lag sums
lagsf reads up to 50,000 values of a time series and writes, for every lag
from 1 to 1,000, ln k beside ln S(k), the logarithm of the sum of squared
differences k apart, formed in single precision in a fixed order so that
tables compare bit for bit. lagfit fits the scaling exponent of such tables
and draws their log-log plot.
.
lagsf is linked statically (static-pie), with its own copy of the C and C++
libraries, so a security update of libc6 or libstdc++6 reaches it only when
this package is rebuilt. The reasons: a run of 1,001 points takes about
1.6 ms, and dynamic linking adds about 0.8 ms to each start (the loader maps
and relocates four libraries); and the program blocks the console signals
before the C library starts, so that a Ctrl-C at any moment gets its report,
which a dynamic loader's work before it would leave open. lagsf reads only
its series file and the answers it is given; it opens no network connection
and runs with no privileges of its own. lagfit is linked dynamically.")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "C++ library of exact lag sums, table lines, series reading and fits
The lag-sum kernels of lagsf for any series length and lag count, the
logarithm and lines of its tables, its reading of a series file and lagfit's
fit and interval of a table of sums, as static libraries with headers, a
CMake package (find_package(lagsf), target lagsf::lagsf) and a pkg-config
module (lagsf).")
# The static libraries leave their shared dependencies to the user's link:
# the fit's simulation needs FFTW, which the package's CMake file and its
# pkg-config module find through pkg-config.
if(LAGSF_PACKAGE_HAS_FIT)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libfftw3-dev, pkgconf | pkg-config")
endif()
set(LAGSF_DEBIAN_PACKAGES programs=lagsf development=lagsf-dev)
if(TARGET lagsf_python)
  list(APPEND CPACK_COMPONENTS_ALL python)
  list(APPEND LAGSF_DEBIAN_PACKAGES python=python3-lagsf)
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
  # lagsf.plot draws with matplotlib, imported only when it is called.
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS python3-matplotlib)
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION
      "Python 3 module of exact lag sums and their table, for numpy
The lagsf module: lag_sums gives the sums behind lagsf's table as a float32
array, bit for bit, table their logarithms, and read_series reads a series
file as the program does; structure_functions gives the mean powers of
every order, with gaps.")
  if(TARGET lagsf_statistics)
    string(APPEND CPACK_DEBIAN_PYTHON_DESCRIPTION
      " fit gives what lagfit --json gives for the\nprogram's table of the sums.")
  endif()
endif()

# The Debian files of each package, made at configure time and put into the
# staging folders by LagsfDebianFiles.cmake: the copyright file (the
# machine-readable format) and the changelog, both in
# /usr/share/doc/<package>. The changelog's date is the configure time, or
# SOURCE_DATE_EPOCH when set, for a reproducible package.
set(LAGSF_DEBIAN_VERSION ${CPACK_PACKAGE_VERSION}-${LAGSF_DEBIAN_REVISION})
string(TIMESTAMP LAGSF_DEBIAN_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(LAGSF_DEBIAN_DIR ${PROJECT_BINARY_DIR}/debian)
# The copyright file's BSD-3-Clause paragraph is the text of LICENSE (from
# its first condition on), in the format's continuation lines: one text, so
# the two cannot differ.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE licence_lines)
set(LAGSF_DEBIAN_LICENSE_TEXT "")
set(in_text OFF)
foreach(line IN LISTS licence_lines)
  if(line MATCHES "^Redistribution and use")
    set(in_text ON)
  endif()
  if(in_text)
    if(line STREQUAL "")
      string(APPEND LAGSF_DEBIAN_LICENSE_TEXT " .\n")
    else()
      string(APPEND LAGSF_DEBIAN_LICENSE_TEXT " ${line}\n")
    endif()
  endif()
endforeach()
if(NOT in_text)
  message(FATAL_ERROR "LICENSE holds no \"Redistribution and use\" text for the copyright file")
endif()
string(REGEX REPLACE "\n$" "" LAGSF_DEBIAN_LICENSE_TEXT "${LAGSF_DEBIAN_LICENSE_TEXT}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in ${LAGSF_DEBIAN_DIR}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${LAGSF_DEBIAN_DIR}/changelog @ONLY)
set(CPACK_LAGSF_DEBIAN_DIR ${LAGSF_DEBIAN_DIR})
set(CPACK_LAGSF_DEBIAN_PACKAGES ${LAGSF_DEBIAN_PACKAGES})
set(CPACK_LAGSF_PYTHON_INSTALL_DIR "${LAGSF_PYTHON_INSTALL_DIR}")
set(CPACK_LAGSF_PC_FILE "${LAGSF_PC_DIR}/lagsf.pc")
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/LagsfDebianFiles.cmake)

# cpack installs what it packages without building the whole project first
# (the tests, benchmarks and fuzz programs are never packaged, and building
# them takes long): the install step does not depend on `all`, and cpack
# builds the target lagsf_packaged, what the packages hold, before it
# installs. `cmake --install` of an unbuilt tree fails on the missing files
# rather than building; build first (scripts/test.sh, or
# `cmake --build build/default --target lagsf_packaged`).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
add_custom_target(lagsf_packaged)
add_dependencies(lagsf_packaged ${LAGSF_PACKAGE_LIBRARIES})
if(TARGET lagsf_python)
  add_dependencies(lagsf_packaged lagsf_python)
endif()
if(LAGSF_BUILD_TOOLS)
  add_dependencies(lagsf_packaged lagsf lagfit lagfit_man)
else()
  add_dependencies(lagsf_packaged lagsf)
endif()
# The quotes keep a path with blanks whole; they are escaped once more
# because CPack writes the value into its configuration file unescaped.
set(CPACK_INSTALL_COMMANDS
    "\\\"${CMAKE_COMMAND}\\\" --build \\\"${PROJECT_BINARY_DIR}\\\" --target lagsf_packaged")

set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/build/" "/\\\\.git/" "/\\\\.cache/")
include(CPack)
