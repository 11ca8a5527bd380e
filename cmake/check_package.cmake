# The package layout test: builds the Debian packages from this build tree into a folder of its own and
# checks what each one holds, with dpkg-deb only (no root, nothing installed).
#   cmake -DBUILD=<build tree> -DOUT=<folder> -DGUI=ON|OFF -DVERSION=<version> -P check_package.cmake
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND cpack -G DEB --config ${BUILD}/CPackConfig.cmake -B ${OUT}
                WORKING_DIRECTORY ${BUILD} RESULT_VARIABLE result OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${log}")
endif()

set(failures "")
function(check_package name)
  cmake_parse_arguments(ARG "" "" "EXPECT;ABSENT" ${ARGN})
  set(deb ${OUT}/${name}_${VERSION}_amd64.deb)
  if(NOT EXISTS ${deb})
    string(APPEND failures "no package ${deb}\n")
    set(failures "${failures}" PARENT_SCOPE)
    return()
  endif()
  execute_process(COMMAND dpkg-deb -c ${deb} OUTPUT_VARIABLE listing RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    string(APPEND failures "dpkg-deb -c ${deb} failed\n")
  endif()
  foreach(path IN LISTS ARG_EXPECT)
    if(NOT listing MATCHES " \\./${path}(\n|$)")
      string(APPEND failures "${name}: ${path} missing\n")
    endif()
  endforeach()
  foreach(path IN LISTS ARG_ABSENT)
    if(listing MATCHES " \\./${path}(\n|$)")
      string(APPEND failures "${name}: holds ${path}\n")
    endif()
  endforeach()
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    if(line STREQUAL "")
      continue()
    endif()
    # Everything under /usr (no /usr/local, no build folder, nothing in /etc), owned by root.
    if(NOT line MATCHES " root/root ")
      string(APPEND failures "${name}: not owned by root: ${line}\n")
    endif()
    if(line MATCHES " \\./usr/local" OR line MATCHES " \\./etc/" OR NOT line MATCHES " \\./(usr/.*)?$"
       OR line MATCHES "${BUILD}")
      string(APPEND failures "${name}: out of place: ${line}\n")
    endif()
  endforeach()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

set(doc usr/share/doc)
check_package(qvtag EXPECT
  usr/bin/qvtag
  usr/share/man/man1/qvtag.1.gz
  usr/share/bash-completion/completions/qvtag
  ${doc}/qvtag/copyright
  ${doc}/qvtag/changelog.gz)
if(GUI)
  check_package(quorvel-tandrel EXPECT
    usr/bin/quorvel-tandrel
    usr/share/applications/com.quorvel.Tandrel.desktop
    usr/share/icons/hicolor/scalable/apps/com.quorvel.Tandrel.svg
    usr/share/metainfo/com.quorvel.Tandrel.metainfo.xml
    usr/share/man/man1/quorvel-tandrel.1.gz
    ${doc}/quorvel-tandrel/examples/service.ini
    ${doc}/quorvel-tandrel/copyright
    ${doc}/quorvel-tandrel/changelog.gz
    # The tool has a package of its own, and the demo service none.
    ABSENT usr/bin/qvtag usr/bin/quorvel-demo-service)

  # The desktop entry and the metadata as installed, with the desktop's own validators when present.
  set(tree ${OUT}/tree)
  execute_process(COMMAND dpkg-deb -x ${OUT}/quorvel-tandrel_${VERSION}_amd64.deb ${tree})
  find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
  if(DESKTOP_FILE_VALIDATE)
    execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${tree}/usr/share/applications/com.quorvel.Tandrel.desktop
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT result EQUAL 0 OR NOT out STREQUAL "")
      string(APPEND failures "desktop-file-validate: ${out}\n")
    endif()
  endif()
  find_program(APPSTREAMCLI appstreamcli)
  if(APPSTREAMCLI)
    execute_process(COMMAND ${APPSTREAMCLI} validate --no-net ${tree}/usr/share/metainfo/com.quorvel.Tandrel.metainfo.xml
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT result EQUAL 0)
      string(APPEND failures "appstreamcli validate: ${out}\n")
    endif()
  endif()
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "packages and their layout are as expected")
