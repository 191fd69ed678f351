# Installs the library package into a fresh prefix, then configures, builds
# and runs a project outside lagsf against it with find_package.
#
# With lagfit built, the consumer also reads the sample series and a bad
# file, fits the sums with points = N, and its JSON text must be the bytes
# `lagfit --json --points N` writes for the table the built lagsf makes of
# the same series.
#
# Variables: LAGSF_BUILD_DIR, WORK_DIR, CONSUMER_DIR, CXX_COMPILER,
# LAGSF_PROGRAM, LAGFIT_PROGRAM (empty without the tools), EXAMPLES_DIR,
# REJECT_OTHER_MAJOR, PKG_CONFIG.
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${LAGSF_BUILD_DIR} --prefix ${WORK_DIR}/prefix --component development)

# Only the library, its headers, its CMake package and its pkg-config file:
# no program, no text layer. The fit's library and header come with lagfit.
# The libraries' folder may be lib, lib64 or a multiarch folder
# (lib/x86_64-linux-gnu on Debian); it is written lib here.
set(required
  lib/liblagsf_lag_sums.a lib/liblagsf_platform.a lib/liblagsf_list_field.a
  lib/liblagsf_table_line.a lib/liblagsf_series_reader.a lib/liblagsf_structure_functions.a
  lib/cmake/lagsf/lagsfConfig.cmake lib/cmake/lagsf/lagsfConfigVersion.cmake
  lib/cmake/lagsf/lagsfTargets.cmake lib/pkgconfig/lagsf.pc
  include/lagsf/lagsf.h include/lagsf/series.h include/lagsf/version.h
  include/lagsf/numeric/fp_environment.h include/lagsf/numeric/lag_kernels.h
  include/lagsf/numeric/log_value.h include/lagsf/numeric/table_line.h
  include/lagsf/numeric/structure_functions.h
  include/lagsf/textio/list_field.h include/lagsf/textio/series_reader.h)
if(LAGFIT_PROGRAM)
  list(APPEND required lib/liblagsf_statistics.a include/lagsf/fit.h)
endif()
file(GLOB_RECURSE installed RELATIVE ${WORK_DIR}/prefix ${WORK_DIR}/prefix/*)
list(SORT installed)
foreach(path IN LISTS installed)
  string(REGEX REPLACE "^lib(64)?/([^/]*-linux-[^/]*/)?" "lib/" unified "${path}")
  if(unified MATCHES "^lib/pkgconfig/lagsf\\.pc$")
    get_filename_component(pc_dir ${WORK_DIR}/prefix/${path} DIRECTORY)
  endif()
  # The targets' per-configuration files (lagsfTargets-release.cmake).
  if(NOT unified IN_LIST required AND NOT unified MATCHES "^lib/cmake/lagsf/lagsfTargets-[a-z]+\\.cmake$")
    message(FATAL_ERROR "unexpected file installed: ${path}")
  endif()
  list(REMOVE_ITEM required "${unified}")
endforeach()
if(required)
  message(FATAL_ERROR "not installed: ${required}")
endif()

# The consumer's CMakeLists.txt is the README's text and sets no C++ standard:
# the package's target must bring C++20 itself. The warnings come from the
# command line, so that the installed headers are held to them too, and the
# check that another major version is refused is included after project().
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/build -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix
    "-DCMAKE_CXX_FLAGS=-Wall -Wextra -Werror"
    -DCMAKE_PROJECT_INCLUDE=${REJECT_OTHER_MAJOR})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)

# Nothing of the program's fatal reports, unit table or progress line is
# linked into a user's program: the library cannot end it or write to its
# standard streams.
execute_process(COMMAND nm -C ${WORK_DIR}/build/my_program OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm failed on the consumer")
endif()
foreach(name failOnUnit reportFailure writeErrorStream endRunAfterReport closeAllUnits
             newConnection lagfit::Progress "naturalLog(float)")
  string(FIND "${symbols}" "lagsf::${name}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the consumer links lagsf::${name}")
  endif()
endforeach()

set(common "4 12 18 16 0 0 \nln 12 = 2.48490667\n[  0.6931472       2.484907    ] CR LF zero refused\nsame bits as the reference\n")

# pkg-config users: `pkg-config --cflags --libs lagsf` against the installed
# file, and the consumer's one source file compiled and linked with those
# flags alone, giving the same output.
execute_process(COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pc_dir}
                        ${PKG_CONFIG} --cflags --libs lagsf
                RESULT_VARIABLE result OUTPUT_VARIABLE pc_flags ERROR_VARIABLE err
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "pkg-config --cflags --libs lagsf failed (${result}): ${err}")
endif()
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
run(${CXX_COMPILER} -Wall -Wextra -Werror -O2 ${CONSUMER_DIR}/main.cpp ${pc_flags}
    -o ${WORK_DIR}/pkg_config_program)

# The prefix in lagsf.pc is the install prefix itself, so the flags name the
# include folder directly (for /usr, -I/usr/include, which pkg-config drops),
# not by a way through the pkgconfig folder (.../pkgconfig/../../../include).
execute_process(COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pc_dir}
                        ${PKG_CONFIG} --variable=prefix lagsf
                OUTPUT_VARIABLE pc_prefix OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pc_dir}
                        ${PKG_CONFIG} --cflags lagsf
                OUTPUT_VARIABLE pc_cflags OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT pc_prefix STREQUAL "${WORK_DIR}/prefix" OR NOT pc_cflags STREQUAL "-std=c++20 -I${WORK_DIR}/prefix/include")
  message(FATAL_ERROR "pkg-config gives prefix '${pc_prefix}' and cflags '${pc_cflags}', "
                      "not '${WORK_DIR}/prefix' and '-std=c++20 -I${WORK_DIR}/prefix/include'")
endif()

# Below C++20 each public header stops with one plain message, and it is the
# first error: before anything in the headers that an older standard cannot
# read. The consumer's own file, built with pkg-config's flags and a later
# -std=c++17 (which undoes their -std=c++20), gets the same.
set(old_standard_cases "lagsf.h" "series.h")
if(LAGFIT_PROGRAM)
  list(APPEND old_standard_cases "fit.h")
endif()
set(cpp17_message "lagsf's headers need C++20: compile with -std=c++20 or later")
foreach(header IN LISTS old_standard_cases ITEMS consumer)
  if(header STREQUAL "consumer")
    set(source ${CONSUMER_DIR}/main.cpp)
  else()
    set(source ${WORK_DIR}/include_${header}.cpp)
    file(WRITE ${source} "#include <lagsf/${header}>\nint main() { return 0; }\n")
  endif()
  execute_process(COMMAND ${CXX_COMPILER} -fsyntax-only ${source} ${pc_flags} -std=c++17
                  RESULT_VARIABLE result ERROR_VARIABLE err OUTPUT_QUIET)
  string(REGEX MATCH "[^\n]*error:[^\n]*" first_error "${err}")
  string(FIND "${first_error}" "error: #error \"${cpp17_message}\"" at)
  if(result EQUAL 0 OR at EQUAL -1 OR NOT first_error MATCHES "/lagsf/(lagsf|series|fit)\\.h:[0-9]+:")
    message(FATAL_ERROR "${header} under -std=c++17: the first error is\n  ${first_error}\n"
                        "not the #error \"${cpp17_message}\" (status ${result})\n${err}")
  endif()
endforeach()
run(${WORK_DIR}/pkg_config_program)
if(NOT output STREQUAL common)
  message(FATAL_ERROR "the program built with pkg-config's flags wrote\n${output}\ninstead of\n${common}")
endif()
if(NOT LAGFIT_PROGRAM)
  run(${WORK_DIR}/build/my_program)
  if(NOT output STREQUAL common)
    message(FATAL_ERROR "the consumer wrote\n${output}\ninstead of\n${common}")
  endif()
  return()
endif()

# The program's table of the sample series, and lagfit's JSON for it.
set(run_dir ${WORK_DIR}/run)
file(MAKE_DIRECTORY ${run_dir})
file(COPY ${EXAMPLES_DIR}/sunspots-monthly.dat DESTINATION ${run_dir})
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LAG_READ --unset=LAG_PRINT ${LAGSF_PROGRAM}
                INPUT_FILE ${EXAMPLES_DIR}/sunspots.answers WORKING_DIRECTORY ${run_dir}
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT EXISTS ${run_dir}/sunspots.table)
  message(FATAL_ERROR "lagsf failed on the sample (${result}): ${err}")
endif()
execute_process(COMMAND ${LAGFIT_PROGRAM} --json --points 3177 sunspots.table
                WORKING_DIRECTORY ${run_dir} RESULT_VARIABLE result
                OUTPUT_FILE ${run_dir}/lagfit.json ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "lagfit failed on the sample table (${result}): ${err}")
endif()

# A series whose third line is no number.
file(WRITE ${run_dir}/bad.dat "1.5\n2.5\nabc\n4\n")
run(${WORK_DIR}/build/my_program ${run_dir}/sunspots-monthly.dat ${run_dir}/bad.dat 3177
    ${run_dir}/consumer.json)
set(expected "${common}read 3177 values; bad file: 2 values, line 3, report 59\nlagsys: severe (59): list-directed I/O syntax error, unit 7, file ${run_dir}/bad.dat\nfit: test-inversion, fields as in the JSON\nrefused: block: a block length is for the block bootstrap; give interval='block' and series too\n")
if(NOT output STREQUAL expected)
  message(FATAL_ERROR "the consumer wrote\n${output}\ninstead of\n${expected}")
endif()
file(READ ${run_dir}/lagfit.json lagfit_json HEX)
file(READ ${run_dir}/consumer.json consumer_json HEX)
if(NOT consumer_json STREQUAL lagfit_json)
  file(READ ${run_dir}/lagfit.json a)
  file(READ ${run_dir}/consumer.json b)
  message(FATAL_ERROR "the fit's JSON differs from lagfit --json:\n${b}\nlagfit:\n${a}")
endif()
