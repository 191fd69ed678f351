# The CMakeLists.txt that the README's "From C++" section shows a user is the
# one the package test builds (tests/package/consumer): the first ```cmake
# block after that heading must be that file's text, byte for byte, so that
# the example cannot drift from what is tested.
#
# Variables: README, CONSUMER_CMAKELISTS.
cmake_policy(VERSION 3.25)
file(READ ${README} readme)
string(FIND "${readme}" "\n## From C++\n" section)
if(section EQUAL -1)
  message(FATAL_ERROR "${README} has no section \"From C++\"")
endif()
string(SUBSTRING "${readme}" ${section} -1 readme)
set(fence "\n```cmake\n")
string(FIND "${readme}" "${fence}" start)
if(start EQUAL -1)
  message(FATAL_ERROR "the section \"From C++\" of ${README} shows no cmake block")
endif()
string(LENGTH "${fence}" skip)
math(EXPR start "${start} + ${skip}")
string(SUBSTRING "${readme}" ${start} -1 readme)
string(FIND "${readme}" "```\n" end)
string(SUBSTRING "${readme}" 0 ${end} example)
file(READ ${CONSUMER_CMAKELISTS} consumer)
if(NOT example STREQUAL consumer)
  message(FATAL_ERROR "the README's CMake example differs from ${CONSUMER_CMAKELISTS}:\n"
                      "--- README\n${example}--- consumer\n${consumer}")
endif()
