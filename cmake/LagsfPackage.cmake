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
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(LAGSF_PACKAGE_TARGETS lagsf_library lagsf_lag_sums lagsf_platform lagsf_list_field
  lagsf_table_line lagsf_series_reader)
add_library(lagsf_library INTERFACE)
target_link_libraries(lagsf_library INTERFACE lagsf_lag_sums lagsf_table_line lagsf_series_reader)
# The statistics, for fitLagSums (<lagsf/fit.h>): only with the tools.
set(LAGSF_PACKAGE_HAS_FIT OFF)
if(TARGET lagsf_statistics)
  set(LAGSF_PACKAGE_HAS_FIT ON)
  target_link_libraries(lagsf_library INTERFACE lagsf_statistics)
  set_target_properties(lagsf_statistics PROPERTIES EXPORT_NAME statistics)
  list(APPEND LAGSF_PACKAGE_TARGETS lagsf_statistics)
endif()
target_include_directories(lagsf_library INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/package>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
set_target_properties(lagsf_library PROPERTIES EXPORT_NAME lagsf)
add_library(lagsf::lagsf ALIAS lagsf_library)
set_target_properties(lagsf_lag_sums PROPERTIES EXPORT_NAME lag_sums)
set_target_properties(lagsf_platform PROPERTIES EXPORT_NAME platform)
set_target_properties(lagsf_list_field PROPERTIES EXPORT_NAME list_field)
set_target_properties(lagsf_table_line PROPERTIES EXPORT_NAME table_line)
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
