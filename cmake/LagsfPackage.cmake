# The installed C++ library and its CMake package: find_package(lagsf) gives
# lagsf::lagsf, the lag sums (any length, any lag count) and the table's
# logarithm, with the public headers below include/lagsf. It is made of the
# lag-sum library and the platform layer it calls (threads, processor
# features); the program's text layer and fatal reports stay out, so nothing
# in it ends the caller's process.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

add_library(lagsf_library INTERFACE)
target_link_libraries(lagsf_library INTERFACE lagsf_lag_sums)
target_include_directories(lagsf_library INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/package>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
set_target_properties(lagsf_library PROPERTIES EXPORT_NAME lagsf)
add_library(lagsf::lagsf ALIAS lagsf_library)
set_target_properties(lagsf_lag_sums PROPERTIES EXPORT_NAME lag_sums)
set_target_properties(lagsf_platform PROPERTIES EXPORT_NAME platform)
# Position-independent, so that the libraries can go into a shared library
# or module (the Python module is one); it changes no arithmetic.
set_property(TARGET lagsf_lag_sums lagsf_platform PROPERTY POSITION_INDEPENDENT_CODE ON)

set(LAGSF_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/lagsf)
install(TARGETS lagsf_library lagsf_lag_sums lagsf_platform
  EXPORT lagsfTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/package/lagsf/lagsf.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/lagsf COMPONENT development)
install(FILES
  ${PROJECT_SOURCE_DIR}/numeric/fp_environment.h
  ${PROJECT_SOURCE_DIR}/numeric/lag_kernels.h
  ${PROJECT_SOURCE_DIR}/numeric/log_value.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/lagsf/numeric COMPONENT development)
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
