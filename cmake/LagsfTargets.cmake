# One place for the project's compile rules and its target helpers.

# The warnings every target is held to.
set(LAGSF_WARNINGS -Wall -Wextra -Werror)

# The floating-point rules every target is held to: a fused multiply-add
# changes lag sums, so contraction stays off; -ffast-math and friends would
# break the rounding the results depend on and are never used.
set(LAGSF_FP_RULES -ffp-contract=off -fno-fast-math)

set(LAGSF_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
# ThreadSanitizer slows every memory access; optimising keeps the kernels'
# long reference sums within the tests' time limits. Asserts stay on (Debug).
set(LAGSF_TSAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer -O2)

# Hardening: what Debian's dpkg-buildflags gives a package built with
# hardening=+all (bookworm): the strong stack protector, FORTIFY_SOURCE=2,
# format-string checks, and read-only relocations bound at start (RELRO,
# BIND_NOW); position-independent executables are the compiler's default
# there, and scripts/package-check.sh checks all of it with hardening-check.
# FORTIFY_SOURCE needs the optimiser (glibc warns without it, an error under
# -Werror), so it is given to the optimised configurations only; it is
# undefined first, so that a level already in CMAKE_CXX_FLAGS (from
# dpkg-buildflags, for one) gives way instead of warning of a redefinition.
# None of these touches floating point: the program's bits stay (the suite
# runs on the hardened build). The sanitizer builds leave them out: they have
# bounds checks of their own, and FORTIFY's checked calls pass their
# interceptors by.
if(LAGSF_SANITIZE OR LAGSF_TSAN)
  option(LAGSF_HARDENING "Build with Debian's hardening flags (stack protector, FORTIFY_SOURCE, RELRO, BIND_NOW)" OFF)
else()
  option(LAGSF_HARDENING "Build with Debian's hardening flags (stack protector, FORTIFY_SOURCE, RELRO, BIND_NOW)" ON)
endif()
set(LAGSF_HARDENING_COMPILE_FLAGS -fstack-protector-strong -Wformat -Wformat-security
  $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE>
  $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>)
set(LAGSF_HARDENING_LINK_FLAGS -Wl,-z,relro -Wl,-z,now)

# Applies the warnings, floating-point rules, hardening and (when asked)
# sanitizers.
function(lagsf_target_rules target)
  target_compile_options(${target} PRIVATE ${LAGSF_WARNINGS} ${LAGSF_FP_RULES})
  if(LAGSF_HARDENING)
    target_compile_options(${target} PRIVATE ${LAGSF_HARDENING_COMPILE_FLAGS})
    target_link_options(${target} PRIVATE ${LAGSF_HARDENING_LINK_FLAGS})
  endif()
  if(LAGSF_SANITIZE)
    target_compile_options(${target} PRIVATE ${LAGSF_SANITIZER_FLAGS})
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(LAGSF_TSAN)
    target_compile_options(${target} PRIVATE ${LAGSF_TSAN_FLAGS})
    target_link_options(${target} PRIVATE -fsanitize=thread)
  endif()
endfunction()

# lagsf_add_layer(NAME SOURCES ... DEPENDS ...): one static library per layer folder.
function(lagsf_add_layer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  lagsf_target_rules(${name})
endfunction()

# lagsf_add_test(NAME SOURCES ... LIBS ...): one GoogleTest program, registered with CTest.
# Every test program knows where the built lagsf program is (LAGSF_PROGRAM) and
# where the project's sources are (LAGSF_SOURCE_DIR).
function(lagsf_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} lagsf_test_support GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    LAGSF_PROGRAM="$<TARGET_FILE:lagsf>"
    LAGSF_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_dependencies(${name} lagsf)
  lagsf_target_rules(${name})
  add_test(NAME ${name} COMMAND ${name})
  if(ARG_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  else()
    set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  endif()
endfunction()
