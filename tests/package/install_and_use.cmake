# Installs the library package into a fresh prefix, then configures, builds
# and runs a project outside lagsf against it with find_package.
#
# Variables: LAGSF_BUILD_DIR, WORK_DIR, CONSUMER_DIR, CXX_COMPILER.
file(REMOVE_RECURSE ${WORK_DIR})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${LAGSF_BUILD_DIR} --prefix ${WORK_DIR}/prefix --component development)

# Only the library, its headers and its package: no program, no text layer.
file(GLOB_RECURSE installed RELATIVE ${WORK_DIR}/prefix ${WORK_DIR}/prefix/*)
list(SORT installed)
foreach(path IN LISTS installed)
  if(NOT path MATCHES "^(lib|lib64)/(liblagsf_lag_sums\\.a|liblagsf_platform\\.a|cmake/lagsf/lagsf[A-Za-z-]*\\.cmake)$"
     AND NOT path MATCHES "^include/lagsf/(lagsf\\.h|numeric/(fp_environment|lag_kernels|log_value)\\.h)$")
    message(FATAL_ERROR "unexpected file installed: ${path}")
  endif()
endforeach()

run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/build -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${WORK_DIR}/build/consumer)

set(expected "4 12 18 16 0 0 \nln 12 = 2.48490667\nsame bits as the reference\n")
if(NOT output STREQUAL expected)
  message(FATAL_ERROR "the consumer wrote\n${output}\ninstead of\n${expected}")
endif()
