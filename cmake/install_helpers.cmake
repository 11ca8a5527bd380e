# Installs a manual page, its @PROJECT_VERSION@ and @TANDREL_RELEASE_DATE@ filled in and compressed as
# Debian wants it (gzip -9, no name or time stamp, so that builds are reproducible):
#   tandrel_install_manpage(SOURCE page.1 COMPONENT name)
find_program(GZIP_PROGRAM gzip REQUIRED)
function(tandrel_install_manpage)
  cmake_parse_arguments(PAGE "" "SOURCE;COMPONENT" "" ${ARGN})
  get_filename_component(name ${PAGE_SOURCE} NAME)
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${name})
  set(filled ${CMAKE_CURRENT_BINARY_DIR}/${name})
  configure_file(${PAGE_SOURCE} ${filled} @ONLY)
  add_custom_command(OUTPUT ${filled}.gz
    COMMAND ${GZIP_PROGRAM} -9 -n -c ${filled} > ${filled}.gz
    DEPENDS ${filled} ${PAGE_SOURCE}
    COMMENT "Compressing the manual page ${name}")
  add_custom_target(manpage_${name} ALL DEPENDS ${filled}.gz)
  install(FILES ${filled}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${PAGE_COMPONENT})
endfunction()
