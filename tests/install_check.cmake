# cmake --install into a staging directory (DESTDIR, so that nothing lands outside it, not even the
# bank's absolute data directory), then what the desktop needs from it: the launcher, valid and
# starting the window, and its icon; and the bank tool on the bank installed beside it. Run by CTest with BUILD_DIR, STAGE, INSTALL_PREFIX and
# DATADIR set.
file(REMOVE_RECURSE "${STAGE}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "DESTDIR=${STAGE}" "${CMAKE_COMMAND}" --install "${BUILD_DIR}"
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
set(PREFIX "${STAGE}${INSTALL_PREFIX}")
foreach(file bin/lurmeta bin/lurmeta-bank share/applications/lurmeta.desktop
             share/icons/hicolor/scalable/apps/lurmeta.svg share/man/man1/lurmeta.1)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
foreach(file xr.dat xr.ind)
  if(NOT EXISTS "${STAGE}${DATADIR}/${file}")
    message(FATAL_ERROR "not installed: ${DATADIR}/${file}")
  endif()
endforeach()
# The launcher starts the window; its one action, the review in the window.
file(STRINGS "${PREFIX}/share/applications/lurmeta.desktop" exec REGEX "^Exec=")
if(NOT exec STREQUAL "Exec=lurmeta --window;Exec=lurmeta --window --review")
  message(FATAL_ERROR "the launcher starts '${exec}', not the window and its review")
endif()
find_program(VALIDATE desktop-file-validate REQUIRED)
execute_process(COMMAND "${VALIDATE}" "${PREFIX}/share/applications/lurmeta.desktop" RESULT_VARIABLE valid)
if(NOT valid EQUAL 0)
  message(FATAL_ERROR "desktop-file-validate rejects the launcher")
endif()
file(READ "${PREFIX}/share/icons/hicolor/scalable/apps/lurmeta.svg" icon)
if(NOT icon MATCHES "^<svg " OR NOT icon MATCHES "</svg>\n$")
  message(FATAL_ERROR "the icon is no SVG image")
endif()
# The installed bank tool finds the shipped bank installed beside it: a source of one question
# builds a whole bank on it.
file(WRITE "${STAGE}/one.gift" "$CATEGORY: C\n\n::Q91:: The concert was CALLED OFF. {~moved ~shortened =cancelled ~started}\n")
execute_process(COMMAND "${PREFIX}/bin/lurmeta-bank" build "${STAGE}/one.gift" -o "${STAGE}/one"
                RESULT_VARIABLE built OUTPUT_VARIABLE said ERROR_VARIABLE complained)
if(NOT built EQUAL 0 OR NOT said MATCHES "the other 119 from the shipped bank")
  message(FATAL_ERROR "the installed lurmeta-bank does not find the shipped bank: ${said}${complained}")
endif()
file(REMOVE_RECURSE "${STAGE}")
message(STATUS "installed, with the launcher and its icon, and the bank tool on the shipped bank")
