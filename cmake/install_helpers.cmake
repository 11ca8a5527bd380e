# Installs a text file with its @VARIABLES@ filled in from the calling scope, compressed as Debian wants it
# (gzip -9, no name or time stamp, so that builds are reproducible):
#   tandrel_install_gzipped(SOURCE file DESTINATION folder COMPONENT name [RENAME name])
# The installed file is the (renamed) source's name plus ".gz".
find_program(GZIP_PROGRAM gzip REQUIRED)
function(tandrel_install_gzipped)
  cmake_parse_arguments(ARG "" "SOURCE;DESTINATION;COMPONENT;RENAME" "" ${ARGN})
  get_filename_component(name ${ARG_SOURCE} NAME)
  if(ARG_RENAME)
    set(name ${ARG_RENAME})
  endif()
  set(filled ${CMAKE_CURRENT_BINARY_DIR}/gzipped/${ARG_COMPONENT}/${name})
  configure_file(${ARG_SOURCE} ${filled} @ONLY)
  add_custom_command(OUTPUT ${filled}.gz
    COMMAND ${GZIP_PROGRAM} -9 -n -c ${filled} > ${filled}.gz
    DEPENDS ${filled} ${ARG_SOURCE}
    COMMENT "Compressing ${name} of ${ARG_COMPONENT}")
  string(MAKE_C_IDENTIFIER "gzipped_${ARG_COMPONENT}_${name}" target)
  add_custom_target(${target} ALL DEPENDS ${filled}.gz)
  install(FILES ${filled}.gz DESTINATION ${ARG_DESTINATION} COMPONENT ${ARG_COMPONENT})
endfunction()

# A manual page, filled in with the version and release date, in the section its name ends with:
#   tandrel_install_manpage(SOURCE page.1 COMPONENT name)
function(tandrel_install_manpage)
  cmake_parse_arguments(PAGE "" "SOURCE;COMPONENT" "" ${ARGN})
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${PAGE_SOURCE})
  tandrel_install_gzipped(SOURCE ${PAGE_SOURCE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
                          COMPONENT ${PAGE_COMPONENT})
endfunction()
