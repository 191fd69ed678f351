# The installed C++ library and its CMake package: find_package(lagsf) gives
# lagsf::lagsf, the lag sums (any length, any lag count), the table's
# logarithm and the table's fields and lines, the series reader and, when the
# tools are built, lagfit's fit and interval of a table of sums, with the
# public headers below include/lagsf. It is made of the lag-sum library, the
# platform layer it calls (threads, processor features), the list-field
# formatting and the table line, the non-fatal series reader and the
# statistics (which need FFTW; the package's configuration file finds it). The program's text layer
# and fatal reports stay out, so nothing in it ends the caller's process or
# writes to its standard streams.
#
# On a Debian system (or a derivative) the libraries go to the multiarch
# folder, lib/<triplet> (lib/x86_64-linux-gnu), under any prefix: the same
# install rules fill the Debian package, whose prefix is /usr, and Debian
# keeps architecture-dependent libraries there. CMake's find_package and
# pkg-config (through PKG_CONFIG_PATH) find the package in that folder under
# any other prefix as well. -DCMAKE_INSTALL_LIBDIR=lib sets another folder.
# A build folder configured before holds GNUInstallDirs' own default, lib,
# with GNUInstallDirs' description: that one is replaced too, a value the
# user gave (-DCMAKE_INSTALL_LIBDIR=...) never.
if(CMAKE_LIBRARY_ARCHITECTURE AND EXISTS /etc/debian_version)
  set(multiarch_libdir "lib/${CMAKE_LIBRARY_ARCHITECTURE}")
  set(libdir_help "Object code libraries (${multiarch_libdir} on Debian)")
  get_property(libdir_old_help CACHE CMAKE_INSTALL_LIBDIR PROPERTY HELPSTRING)
  if(NOT DEFINED CMAKE_INSTALL_LIBDIR)
    set(CMAKE_INSTALL_LIBDIR "${multiarch_libdir}" CACHE PATH "${libdir_help}")
  elseif(CMAKE_INSTALL_LIBDIR STREQUAL "lib" AND libdir_old_help STREQUAL "Object code libraries (lib)")
    set(CMAKE_INSTALL_LIBDIR "${multiarch_libdir}" CACHE PATH "${libdir_help}" FORCE)
  endif()
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(LAGSF_PACKAGE_TARGETS lagsf_library lagsf_lag_sums lagsf_platform lagsf_list_field
  lagsf_table_line lagsf_series_reader lagsf_structure_functions)
add_library(lagsf_library INTERFACE)
target_link_libraries(lagsf_library INTERFACE lagsf_lag_sums lagsf_table_line lagsf_series_reader
  lagsf_structure_functions)
# The statistics, for fitLagSums (<lagsf/fit.h>): only with the tools.
set(LAGSF_PACKAGE_HAS_FIT OFF)
if(TARGET lagsf_statistics)
  set(LAGSF_PACKAGE_HAS_FIT ON)
  target_link_libraries(lagsf_library INTERFACE lagsf_statistics)
  set_target_properties(lagsf_statistics PROPERTIES EXPORT_NAME statistics)
  list(APPEND LAGSF_PACKAGE_TARGETS lagsf_statistics)
endif()
# A user's program that includes the headers needs C++20 (<span>, among
# others): the target says so, so that a consumer sets no standard of its own
# (a later one it sets is kept).
target_compile_features(lagsf_library INTERFACE cxx_std_20)
target_include_directories(lagsf_library INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/package>
  $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/package>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

# <lagsf/version.h>: the project's version as numbers and text.
set(LAGSF_VERSION_MAJOR ${PROJECT_VERSION_MAJOR})
set(LAGSF_VERSION_MINOR 0)
set(LAGSF_VERSION_PATCH 0)
if(NOT PROJECT_VERSION_MINOR STREQUAL "")
  set(LAGSF_VERSION_MINOR ${PROJECT_VERSION_MINOR})
endif()
if(NOT PROJECT_VERSION_PATCH STREQUAL "")
  set(LAGSF_VERSION_PATCH ${PROJECT_VERSION_PATCH})
endif()
configure_file(${PROJECT_SOURCE_DIR}/package/lagsf/version.h.in
  ${PROJECT_BINARY_DIR}/package/lagsf/version.h @ONLY)
set_target_properties(lagsf_library PROPERTIES EXPORT_NAME lagsf)
add_library(lagsf::lagsf ALIAS lagsf_library)
set_target_properties(lagsf_lag_sums PROPERTIES EXPORT_NAME lag_sums)
set_target_properties(lagsf_platform PROPERTIES EXPORT_NAME platform)
set_target_properties(lagsf_list_field PROPERTIES EXPORT_NAME list_field)
set_target_properties(lagsf_table_line PROPERTIES EXPORT_NAME table_line)
set_target_properties(lagsf_structure_functions PROPERTIES EXPORT_NAME structure_functions)
set_target_properties(lagsf_series_reader PROPERTIES EXPORT_NAME series_reader)
# Position-independent, so that the libraries can go into a shared library
# or module (the Python module is one); it changes no arithmetic.
set(LAGSF_PACKAGE_LIBRARIES ${LAGSF_PACKAGE_TARGETS})
list(REMOVE_ITEM LAGSF_PACKAGE_LIBRARIES lagsf_library)
set_property(TARGET ${LAGSF_PACKAGE_LIBRARIES} PROPERTY POSITION_INDEPENDENT_CODE ON)

set(LAGSF_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/lagsf)
install(TARGETS ${LAGSF_PACKAGE_TARGETS}
  EXPORT lagsfTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/package/lagsf/lagsf.h ${PROJECT_SOURCE_DIR}/package/lagsf/series.h
  ${PROJECT_BINARY_DIR}/package/lagsf/version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/lagsf COMPONENT development)
if(LAGSF_PACKAGE_HAS_FIT)
  install(FILES ${PROJECT_SOURCE_DIR}/package/lagsf/fit.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/lagsf COMPONENT development)
endif()
install(FILES
  ${PROJECT_SOURCE_DIR}/numeric/fp_environment.h
  ${PROJECT_SOURCE_DIR}/numeric/lag_kernels.h
  ${PROJECT_SOURCE_DIR}/numeric/log_value.h
  ${PROJECT_SOURCE_DIR}/numeric/table_line.h
  ${PROJECT_SOURCE_DIR}/numeric/structure_functions.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/lagsf/numeric COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/textio/list_field.h ${PROJECT_SOURCE_DIR}/textio/series_reader.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/lagsf/textio COMPONENT development)
install(EXPORT lagsfTargets NAMESPACE lagsf::
  DESTINATION ${LAGSF_PACKAGE_DIR} COMPONENT development)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/lagsfConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/lagsfConfig.cmake
  INSTALL_DESTINATION ${LAGSF_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/lagsfConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/package/lagsfConfig.cmake
  ${PROJECT_BINARY_DIR}/package/lagsfConfigVersion.cmake
  DESTINATION ${LAGSF_PACKAGE_DIR} COMPONENT development)

# lagsf.pc, for builds that use pkg-config rather than CMake: the same
# libraries in link order, the threads and dl libraries the platform layer
# links, FFTW through its own module when the fit is there, and -std=c++20
# beside the include folder (what the CMake target's cxx_std_20 gives).
# Its prefix is the install prefix itself, written when the file is
# installed (cmake --install --prefix P gives prefix=P, the Debian package
# prefix=/usr), so that pkg-config gives canonical paths: -I/usr/include,
# which it leaves out as a system folder, rather than a path through the
# file's own folder (.../pkgconfig/../../../include).
set(LAGSF_PC_LIBS "")
if(LAGSF_PACKAGE_HAS_FIT)
  string(APPEND LAGSF_PC_LIBS "-llagsf_statistics ")
endif()
string(APPEND LAGSF_PC_LIBS "-llagsf_structure_functions -llagsf_lag_sums -llagsf_table_line -llagsf_list_field "
  "-llagsf_series_reader -llagsf_platform -pthread")
foreach(lib IN LISTS CMAKE_DL_LIBS)
  string(APPEND LAGSF_PC_LIBS " -l${lib}")
endforeach()
set(LAGSF_PC_REQUIRES "")
if(LAGSF_PACKAGE_HAS_FIT)
  set(LAGSF_PC_REQUIRES fftw3)
endif()
set(LAGSF_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
# The prefix stays a placeholder in the build folder's copy
# (package/lagsf.pc.install); the install step puts the real one in.
set(LAGSF_PC_PREFIX "@LAGSF_INSTALL_PREFIX@")
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(LAGSF_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  set(LAGSF_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(LAGSF_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(LAGSF_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/lagsf.pc.in ${PROJECT_BINARY_DIR}/package/lagsf.pc.install @ONLY)
install(CODE "set(LAGSF_PC_TEMPLATE \"${PROJECT_BINARY_DIR}/package/lagsf.pc.install\")
  set(LAGSF_PC_DIR \"${LAGSF_PC_DIR}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/LagsfInstallPc.cmake\")"
  COMPONENT development)
