# vantrel_embed_files(<target> <name> <directory>)
#
# Compiles every file below <directory> into <target> as the array
# `<name>` of EmbeddedFile records (see src/platform/embedded_file.h), so that
# a program can write the files out again without finding them on disk.
function(vantrel_embed_files target name directory)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false
         RELATIVE ${directory} ${directory}/*)
    list(SORT files)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
    set(inputs)
    foreach(file IN LISTS files)
        list(APPEND inputs ${directory}/${file})
    endforeach()
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -DNAME=${name} -DDIRECTORY=${directory}
                "-DFILES=${files}" -DOUTPUT=${output}
                -P ${PROJECT_SOURCE_DIR}/cmake/EmbedFilesScript.cmake
        DEPENDS ${inputs} ${PROJECT_SOURCE_DIR}/cmake/EmbedFilesScript.cmake
        COMMENT "Embedding ${directory}"
        VERBATIM)
    target_sources(${target} PRIVATE ${output})
endfunction()
