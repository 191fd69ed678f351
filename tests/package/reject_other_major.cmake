# Included after the consumer's project() (CMAKE_PROJECT_INCLUDE), so that the
# consumer's CMakeLists.txt stays the README's text: a major version the
# package does not have must not be taken.
find_package(lagsf 99 QUIET)
if(lagsf_FOUND)
  message(FATAL_ERROR "lagsf 99 was found, but the package is version 1")
endif()
