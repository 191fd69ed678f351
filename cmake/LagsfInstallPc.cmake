# Run by the install step (install(CODE) in LagsfPackage.cmake): writes
# lagsf.pc with the install prefix of this install (cmake --install
# --prefix, or CMAKE_INSTALL_PREFIX) as its prefix, below DESTDIR when that
# is set, and enters it in the install manifest like any installed file.
#
# LAGSF_PC_TEMPLATE: the configured file, its prefix a placeholder;
# LAGSF_PC_DIR: its folder, below the prefix unless absolute.
get_filename_component(lagsf_pc_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
file(READ "${LAGSF_PC_TEMPLATE}" lagsf_pc_text)
string(REPLACE "@LAGSF_INSTALL_PREFIX@" "${lagsf_pc_prefix}" lagsf_pc_text "${lagsf_pc_text}")
if(IS_ABSOLUTE "${LAGSF_PC_DIR}")
  set(lagsf_pc_file "$ENV{DESTDIR}${LAGSF_PC_DIR}/lagsf.pc")
else()
  set(lagsf_pc_file "$ENV{DESTDIR}${lagsf_pc_prefix}/${LAGSF_PC_DIR}/lagsf.pc")
endif()
message(STATUS "Installing: ${lagsf_pc_file}")
file(WRITE "${lagsf_pc_file}" "${lagsf_pc_text}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${lagsf_pc_file}")
