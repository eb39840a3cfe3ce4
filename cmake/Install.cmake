# What `cmake --install` puts where, and the files the build makes for it.
#
#   lib/vantrel/          the programs and what they keep beside them, as the
#                         build's bin/ holds them; read-only, the source that
#                         the vantrel command installs into each machine from
#   bin/vantrel           the launcher (packaging/vantrel.in)
#   bin/vantrel-machine   a link to lib/vantrel/vantrel-machine, which finds
#                         Wininit.exe and the programs beside itself
#   share/applications, share/metainfo, share/icons/hicolor, share/man/man1
#
# vantrel.ver, the version stamp, lands beside the programs in the build too:
# the project version and the time of the build, rewritten whenever one of
# the programs or the files beside them changes. `vantrel-machine install
# --if-newer` compares it with the machine's copy.
include(GNUInstallDirs)

set(VANTREL_INSTALL_PROGRAMDIR "lib/vantrel" CACHE STRING
    "Folder, below the prefix, of the installed programs")
set(vantrel_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(vantrel_generated ${CMAKE_BINARY_DIR}/packaging)

set(vantrel_programs)
foreach(program vantrel kestrun zip.exe unzip.exe Wininit.exe vantrel-machine)
    if(TARGET ${program})
        list(APPEND vantrel_programs ${program})
    endif()
endforeach()
set(vantrel_program_files)
foreach(file vantrel.HLP Readme.txt)
    if(EXISTS ${VANTREL_PROGRAM_DIR}/${file})
        list(APPEND vantrel_program_files ${VANTREL_PROGRAM_DIR}/${file})
    endif()
endforeach()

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

string(TIMESTAMP VANTREL_RELEASE_DATE "%Y-%m-%d" UTC)
configure_file(${vantrel_packaging}/io.github.vantrel.Vantrel.metainfo.xml.in
               ${vantrel_generated}/io.github.vantrel.Vantrel.metainfo.xml @ONLY)

# The desktop icons, drawn from the artwork of the program's own icons.
set(vantrel_icons)
foreach(size 16 32 48 64 128 256)
    list(APPEND vantrel_icons ${vantrel_generated}/icons/${size}x${size}/apps/vantrel.png)
endforeach()
add_custom_command(
    OUTPUT ${vantrel_icons}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:draw-artwork> --icons
            ${vantrel_generated}/icons
    DEPENDS draw-artwork
    COMMENT "Drawing the desktop icons"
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

add_custom_target(vantrel_install_files ALL DEPENDS ${vantrel_stamp} ${vantrel_icons} ${vantrel_man_pages})
# Built before the stamp is made from them, whatever the generator.
add_dependencies(vantrel_install_files ${vantrel_programs})

install(TARGETS ${vantrel_programs} RUNTIME DESTINATION ${VANTREL_INSTALL_PROGRAMDIR})
install(FILES ${vantrel_program_files} ${vantrel_stamp} DESTINATION ${VANTREL_INSTALL_PROGRAMDIR})
install(PROGRAMS ${vantrel_generated}/install/vantrel DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${vantrel_generated}/install/vantrel-machine DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${vantrel_packaging}/io.github.vantrel.Vantrel.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${vantrel_generated}/io.github.vantrel.Vantrel.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${vantrel_generated}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
if(vantrel_man_pages)
    install(FILES ${vantrel_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vantrel)
