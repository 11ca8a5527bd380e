# The Debian packages, made by CPack from the install rules (scripts/package builds them in Release mode
# with Debian's hardening flags and checks them with lintian):
#   quorvel-tandrel  the program, its desktop entry, icon, AppStream metadata, manual page and an example
#                    service.ini (component "app")
#   qvtag            the command-line tag tool, its manual page and bash completion, without Qt
#                    (component "qvtag"), useful on a machine without a desktop
# The demo service is for trying the program from the source tree and for the tests; it ships in neither.

set(TANDREL_MAINTAINER "Quorvel Tandrel developers <tandrel@quorvel.com>")
execute_process(COMMAND date -u -R -d "${TANDREL_RELEASE_DATE} 12:00:00"
  OUTPUT_VARIABLE TANDREL_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE)

set(tandrel_packages qvtag)
if(TANDREL_BUILD_GUI)
  list(PREPEND tandrel_packages app)
endif()

# The documents every Debian package carries: copyright, and the changelog compressed without a time stamp.
foreach(component IN LISTS tandrel_packages)
  if(component STREQUAL "app")
    set(PACKAGE quorvel-tandrel)
  else()
    set(PACKAGE qvtag)
  endif()
  set(doc ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PACKAGE})
  tandrel_install_gzipped(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog.in RENAME changelog
                          DESTINATION ${doc} COMPONENT ${component})
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/copyright DESTINATION ${doc} COMPONENT ${component})
  # lintian finds nothing to override (scripts/package fails on any warning); an override, when one is
  # needed, goes to packaging/lintian/<package> with its reason and is installed here.
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/lintian/${PACKAGE})
    install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/lintian/${PACKAGE}
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides COMPONENT ${component})
  endif()
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel-tandrel)
set(CPACK_PACKAGE_VENDOR Quorvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TANDREL_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${tandrel_packages})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TANDREL_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TANDREL_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_APP_PACKAGE_NAME quorvel-tandrel)
set(CPACK_DEBIAN_APP_PACKAGE_SECTION sound)
# Qt loads its platform plugins at run time: no library link names them, so the computed dependencies
# miss the package that holds them.
set(CPACK_DEBIAN_APP_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_APP_DESCRIPTION "desktop companion of a Quorvel DJ
Quorvel Tandrel is the desktop program of a disc jockey whose business runs
on the Quorvel event web service. It shows the service's pages, lists the
DJ's events and the songs their clients requested, turns those requests into
VirtualDJ playlist files, uploads what was played, keeps a local library of
the DJ's MP3 files filled from their tags, sends that library to the service
and edits ID3v1 and ID3v2 tags.
.
It needs an account with the Quorvel service and the installation's service
settings; an example is in /usr/share/doc/quorvel-tandrel/examples.")

set(CPACK_DEBIAN_QVTAG_PACKAGE_NAME qvtag)
set(CPACK_DEBIAN_QVTAG_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_QVTAG_DESCRIPTION "show and set the ID3 tags of MP3 files
qvtag reads and writes the ID3v1 and ID3v2 tags of MP3 files with the tag
library of Quorvel Tandrel: a report for a person, one JSON line per file,
or one tab-separated line per file as the program's music import reads it,
and changes of single fields and frames. It needs no desktop.")

include(CPack)

# The layout of the packages, checked with every test run (builds them into the build tree's own folder).
if(TANDREL_BUILD_TESTS)
  find_program(DPKG_DEB dpkg-deb)
  if(DPKG_DEB)
    add_test(NAME package_layout
      COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -DOUT=${CMAKE_BINARY_DIR}/package-check
              -DGUI=${TANDREL_BUILD_GUI} -DVERSION=${PROJECT_VERSION}
              -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/check_package.cmake)
    set_tests_properties(package_layout PROPERTIES TIMEOUT 600 RUN_SERIAL ON)
  endif()
endif()
