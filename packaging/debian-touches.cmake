# Runs inside CPack after the files were laid out in its staging folder (CPack has
# stripped the programs already), and finishes them as Debian's own tools would:
# - manual pages and the changelog compressed with `gzip -9n` (no name, no time);
# - the programs without the compiler's .comment section.
# Each package's files lie in a folder of its own (its component's) under the staging
# folder.
file(GLOB_RECURSE docs
    ${CPACK_TEMPORARY_DIRECTORY}/*/*/share/man/man*/*
    ${CPACK_TEMPORARY_DIRECTORY}/*/*/share/doc/*/changelog)
foreach(doc IN LISTS docs)
    if(NOT doc MATCHES "\\.gz$")
        execute_process(COMMAND gzip -9nf ${doc} COMMAND_ERROR_IS_FATAL ANY)
    endif()
endforeach()

file(GLOB programs ${CPACK_TEMPORARY_DIRECTORY}/*/*/bin/*)
foreach(program IN LISTS programs)
    execute_process(COMMAND ${CPACK_KAVO_OBJCOPY} --remove-section=.comment ${program}
        COMMAND_ERROR_IS_FATAL ANY)
endforeach()
