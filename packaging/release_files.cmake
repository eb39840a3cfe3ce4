# cmake -DSOURCE_DIR=... -DOUTPUT_DIR=... -DVERSION=1.0 -DMAINTAINER=... -DHOMEPAGE=...
#       -DSCREENSHOT_URL=... -P release_files.cmake
#
# Writes the files that carry the release's date into OUTPUT_DIR:
#   io.github.vantrel.Vantrel.metainfo.xml   the AppStream metainfo
#   changelog.gz                             the Debian changelog
#   release-date                             the date as the program writes
#                                            dates (MM-DD-YYYY)
# The release is the last commit of SOURCE_DIR; SOURCE_DATE_EPOCH, when set,
# names it instead (as for every reproducible build), and outside git it is
# the time of SOURCE_DIR/CMakeLists.txt, which an unpacked release keeps.
# A file is written only when its content changes, so what is made from it
# is not made again at every build.
foreach(input SOURCE_DIR OUTPUT_DIR VERSION MAINTAINER HOMEPAGE SCREENSHOT_URL)
    if(NOT DEFINED ${input})
        message(FATAL_ERROR "release_files.cmake needs -D${input}=...")
    endif()
endforeach()

set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(NOT epoch MATCHES "^[0-9]+$")
    set(epoch "")
    find_program(git git)
    if(git)
        # Only the sources' own repository: unpacked inside another one,
        # they are outside git.
        execute_process(COMMAND ${git} -C ${SOURCE_DIR} rev-parse --show-toplevel
                        OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE
                        RESULT_VARIABLE status ERROR_QUIET)
        file(REAL_PATH ${SOURCE_DIR} sources)
        if(status EQUAL 0)
            file(REAL_PATH ${top} top)
        endif()
        if(status EQUAL 0 AND top STREQUAL sources)
            execute_process(COMMAND ${git} -C ${SOURCE_DIR} log -1 --format=%ct
                            OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                            RESULT_VARIABLE status ERROR_QUIET)
            if(status EQUAL 0 AND commit MATCHES "^[0-9]+$")
                set(epoch ${commit})
            endif()
        endif()
    endif()
endif()
if(epoch STREQUAL "")
    file(TIMESTAMP ${SOURCE_DIR}/CMakeLists.txt epoch "%s" UTC)
endif()

# string(TIMESTAMP) tells the time SOURCE_DATE_EPOCH names.
set(ENV{SOURCE_DATE_EPOCH} ${epoch})
string(TIMESTAMP RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP RELEASE_TIME "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP program_date "%m-%d-%Y" UTC)

set(packaging ${CMAKE_CURRENT_LIST_DIR})
configure_file(${packaging}/io.github.vantrel.Vantrel.metainfo.xml.in
               ${OUTPUT_DIR}/io.github.vantrel.Vantrel.metainfo.xml @ONLY)
set(changelog ${OUTPUT_DIR}/changelog)
set(old_changelog "")
if(EXISTS ${changelog})
    file(READ ${changelog} old_changelog)
endif()
configure_file(${packaging}/changelog.in ${changelog} @ONLY)
file(READ ${changelog} new_changelog)

set(date_file ${OUTPUT_DIR}/release-date)
set(old_date "")
if(EXISTS ${date_file})
    file(READ ${date_file} old_date)
endif()
if(NOT old_date STREQUAL "${program_date}\n")
    file(WRITE ${date_file} "${program_date}\n")
endif()

# gzip -9n: the most it packs, and no name or time in the header.
if(NOT EXISTS ${changelog}.gz OR NOT old_changelog STREQUAL new_changelog)
    execute_process(COMMAND gzip -9nc ${changelog} OUTPUT_FILE ${changelog}.gz.new RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "gzip of ${changelog} failed: ${status}")
    endif()
    file(RENAME ${changelog}.gz.new ${changelog}.gz)
endif()
