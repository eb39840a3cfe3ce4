# What `cmake --install` puts where, and the files the build makes for it.
#
#   lib/vantrel/          the programs and what they keep beside them, as the
#                         build's bin/ holds them; read-only, the source that
#                         the vantrel command installs into each machine from
#   bin/vantrel           the launcher (packaging/vantrel.in)
#   bin/vantrel-machine   a link to lib/vantrel/vantrel-machine, which finds
#                         Wininit.exe and the programs beside itself
#   share/applications, share/metainfo, share/icons/hicolor, share/man/man1,
#   share/bash-completion/completions
#   share/doc/vantrel     the README, the licence (copyright), the changelog,
#                         the schema of the command line's JSON
#                         and a screenshot of the main window
#
# vantrel.ver, the version stamp, lands beside the programs in the build too:
# the project version and the time of the build, rewritten whenever one of
# the programs or the files beside them changes. `vantrel-machine install
# --if-newer` compares it with the machine's copy.
include(GNUInstallDirs)

set(VANTREL_INSTALL_PROGRAMDIR "lib/vantrel" CACHE STRING
    "Folder, below the prefix, of the installed programs")
set(VANTREL_PACKAGE_MAINTAINER "Vantrel developers <vantrel@users.noreply.github.com>" CACHE STRING
    "Who maintains the package: its Maintainer field, the changelog and the copyright file")
# Builds configured before there was a real address keep the placeholder.
if(VANTREL_PACKAGE_MAINTAINER STREQUAL "Vantrel developers <vantrel@localhost>")
    set(VANTREL_PACKAGE_MAINTAINER "Vantrel developers <vantrel@users.noreply.github.com>" CACHE STRING
        "Who maintains the package: its Maintainer field, the changelog and the copyright file" FORCE)
endif()
set(VANTREL_HOMEPAGE "https://github.com/vantrel/vantrel" CACHE STRING "The project's home page")
set(VANTREL_SCREENSHOT_URL "${VANTREL_HOMEPAGE}/releases/download/v${PROJECT_VERSION}/main-window.png" CACHE STRING
    "Where a release publishes the screenshot of the main window that the build makes, for the metainfo")
set(VANTREL_APPLICATION_ID io.github.vantrel.Vantrel)
set(vantrel_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(vantrel_generated ${CMAKE_BINARY_DIR}/packaging)

# Every one of them by name: a program that is not built fails the
# configure step rather than leaving the package without it.
set(vantrel_programs vantrel kestrun zip.exe unzip.exe Wininit.exe vantrel-machine)
set(vantrel_program_files ${VANTREL_PROGRAM_DIR}/vantrel.HLP ${VANTREL_PROGRAM_DIR}/Readme.txt)

# The programs by their files: a name such as zip.exe would be taken for a
# file in the current folder by the Makefile generators.
set(vantrel_program_outputs)
foreach(program ${vantrel_programs})
    list(APPEND vantrel_program_outputs $<TARGET_FILE:${program}>)
endforeach()
set(vantrel_stamp ${VANTREL_PROGRAM_DIR}/vantrel.ver)
add_custom_command(
    OUTPUT ${vantrel_stamp}
    COMMAND ${CMAKE_COMMAND} -DVERSION=${PROJECT_VERSION} -DOUTPUT=${vantrel_stamp}
            -P ${vantrel_packaging}/version_stamp.cmake
    DEPENDS ${vantrel_program_outputs} ${vantrel_program_files} ${vantrel_packaging}/version_stamp.cmake
    COMMENT "Stamping the programs with version ${PROJECT_VERSION} and the build time"
    VERBATIM)

# The launcher finds the programs relative to itself, so an installed tree
# works under any prefix. A second copy for the build tree starts the build's
# programs (make run).
file(RELATIVE_PATH vantrel_bin_to_programs /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${VANTREL_INSTALL_PROGRAMDIR})
set(VANTREL_LAUNCHER_PROGRAMS ${vantrel_bin_to_programs})
configure_file(${vantrel_packaging}/vantrel.in ${vantrel_generated}/install/vantrel @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(RELATIVE_PATH VANTREL_LAUNCHER_PROGRAMS ${vantrel_generated} ${VANTREL_PROGRAM_DIR})
configure_file(${vantrel_packaging}/vantrel.in ${vantrel_generated}/vantrel @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(CREATE_LINK ${vantrel_bin_to_programs}/vantrel-machine ${vantrel_generated}/install/vantrel-machine SYMBOLIC)

# The files dated by the release: the metainfo, the changelog and the date
# the screenshot's configurations carry. Looked at in every build, so that a
# new commit dates them anew; rewritten only when that changes them.
set(vantrel_metainfo ${vantrel_generated}/${VANTREL_APPLICATION_ID}.metainfo.xml)
set(vantrel_changelog ${vantrel_generated}/changelog.gz)
set(vantrel_release_date ${vantrel_generated}/release-date)
add_custom_target(vantrel_release_files
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTPUT_DIR=${vantrel_generated}
            -DVERSION=${PROJECT_VERSION} -DMAINTAINER=${VANTREL_PACKAGE_MAINTAINER}
            -DHOMEPAGE=${VANTREL_HOMEPAGE} -DSCREENSHOT_URL=${VANTREL_SCREENSHOT_URL}
            -P ${vantrel_packaging}/release_files.cmake
    COMMENT "Dating the metainfo and the changelog"
    BYPRODUCTS ${vantrel_metainfo} ${vantrel_changelog} ${vantrel_generated}/changelog ${vantrel_release_date}
    VERBATIM)

# The copyright file in Debian's machine-readable form, from LICENSE: its
# copyright line, and the licence text as a paragraph of the file.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE vantrel_license_lines)
set(vantrel_copyright)
set(vantrel_license_text)
foreach(line IN LISTS vantrel_license_lines)
    if(line MATCHES "^Copyright \\(c\\) (.+)$")
        set(vantrel_copyright ${CMAKE_MATCH_1})
    elseif(vantrel_copyright AND (vantrel_license_text OR NOT line STREQUAL ""))
        if(line STREQUAL "")
            string(APPEND vantrel_license_text " .\n")
        else()
            string(APPEND vantrel_license_text " ${line}\n")
        endif()
    endif()
endforeach()
if(NOT vantrel_copyright OR NOT vantrel_license_text)
    message(FATAL_ERROR "LICENSE has no \"Copyright (c)\" line followed by the licence")
endif()
string(STRIP "${vantrel_license_text}" vantrel_license_text)
string(PREPEND vantrel_license_text " ")
configure_file(${vantrel_packaging}/copyright.in ${vantrel_generated}/copyright @ONLY)

# The desktop icons, drawn from the artwork of the program's own icons and
# named after the application.
set(vantrel_icons)
foreach(size 16 32 48 64 128 256)
    list(APPEND vantrel_icons ${vantrel_generated}/icons/${size}x${size}/apps/${VANTREL_APPLICATION_ID}.png)
endforeach()
add_custom_command(
    OUTPUT ${vantrel_icons}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:draw-artwork>
            --icons ${VANTREL_APPLICATION_ID} ${vantrel_generated}/icons
    DEPENDS draw-artwork
    COMMENT "Drawing the desktop icons"
    VERBATIM)

# A screenshot of the main window, taken offscreen on a new machine with the
# programs of this build installed in it.
set(vantrel_screenshot ${vantrel_generated}/screenshots/main-window.png)
add_custom_command(
    OUTPUT ${vantrel_screenshot}
    COMMAND ${CMAKE_COMMAND} -DMACHINE_TOOL=$<TARGET_FILE:vantrel-machine>
            -DSCREENSHOT_TOOL=$<TARGET_FILE:main-window-screenshot>
            -DWORK=${vantrel_generated}/screenshot-machine -DDATE_FILE=${vantrel_release_date}
            -DOUTPUT=${vantrel_screenshot} -P ${vantrel_packaging}/screenshot.cmake
    DEPENDS main-window-screenshot vantrel-machine ${vantrel_program_outputs} ${vantrel_program_files} ${vantrel_stamp}
            ${vantrel_release_date} ${vantrel_packaging}/screenshot.cmake
    COMMENT "Taking the screenshot of the main window"
    VERBATIM)

# The manual pages, from their scdoc sources.
find_program(VANTREL_SCDOC scdoc)
set(vantrel_man_pages)
if(VANTREL_SCDOC)
    foreach(page vantrel vantrel-machine)
        set(roff ${vantrel_generated}/man/${page}.1)
        add_custom_command(
            OUTPUT ${roff} ${roff}.gz
            # Ninja makes an output's folder, the Makefile generators do not.
            COMMAND ${CMAKE_COMMAND} -E make_directory ${vantrel_generated}/man
            COMMAND sh -c "\"$0\" < \"$1\" > \"$2\" && gzip -9nc \"$2\" > \"$2.gz\"" ${VANTREL_SCDOC}
                    ${vantrel_packaging}/${page}.1.scd ${roff}
            DEPENDS ${vantrel_packaging}/${page}.1.scd
            COMMENT "Writing the manual page ${page}(1)"
            VERBATIM)
        list(APPEND vantrel_man_pages ${roff}.gz)
    endforeach()
else()
    message(WARNING "scdoc is missing: the manual pages are neither built nor installed")
endif()

add_custom_target(vantrel_install_files ALL
    DEPENDS ${vantrel_stamp} ${vantrel_icons} ${vantrel_man_pages} ${vantrel_screenshot})
add_dependencies(vantrel_install_files vantrel_release_files)
# Built before the stamp is made from them, whatever the generator.
add_dependencies(vantrel_install_files ${vantrel_programs})

install(TARGETS ${vantrel_programs} RUNTIME DESTINATION ${VANTREL_INSTALL_PROGRAMDIR})
# A stripped install (the package's) drops the compiler's notes as well, as
# Debian's own packages are stripped.
if(CMAKE_STRIP)
    set(vantrel_installed_programs)
    foreach(program IN LISTS vantrel_programs)
        list(APPEND vantrel_installed_programs "${VANTREL_INSTALL_PROGRAMDIR}/$<TARGET_FILE_NAME:${program}>")
    endforeach()
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            foreach(program ${vantrel_installed_programs})
                execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                                        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${program}\"
                                RESULT_VARIABLE status)
                if(NOT status EQUAL 0)
                    message(FATAL_ERROR \"${CMAKE_STRIP} \${program}: \${status}\")
                endif()
            endforeach()
        endif()")
endif()
install(FILES ${vantrel_program_files} ${vantrel_stamp} DESTINATION ${VANTREL_INSTALL_PROGRAMDIR})
install(PROGRAMS ${vantrel_generated}/install/vantrel DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${vantrel_generated}/install/vantrel-machine DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${vantrel_packaging}/${VANTREL_APPLICATION_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${vantrel_metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# Each icon by name: the folder may still hold those of an earlier name.
foreach(icon IN LISTS vantrel_icons)
    file(RELATIVE_PATH relative ${vantrel_generated}/icons ${icon})
    get_filename_component(folder ${relative} DIRECTORY)
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${folder})
endforeach()
if(vantrel_man_pages)
    install(FILES ${vantrel_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
# bash-completion loads a command's completion by its name: one script for
# both commands, under both names.
set(vantrel_completions ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${vantrel_packaging}/vantrel.bash-completion DESTINATION ${vantrel_completions} RENAME vantrel)
file(CREATE_LINK vantrel ${vantrel_generated}/completion-link SYMBOLIC)
install(FILES ${vantrel_generated}/completion-link DESTINATION ${vantrel_completions} RENAME vantrel-machine)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${vantrel_generated}/copyright ${vantrel_changelog}
              ${PROJECT_SOURCE_DIR}/docs/vantrel-json.schema.json
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vantrel)
if(vantrel_screenshot)
    install(FILES ${vantrel_screenshot} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vantrel/screenshots)
endif()
