# cmake -DPROGRAM=FILE -DREADELF=readelf -P needs_no_qt.cmake
# Fails when the program's dynamic section names a Qt library among those it needs.
execute_process(COMMAND ${READELF} -d ${PROGRAM}
    OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${READELF} -d ${PROGRAM} failed (${status})")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*" needed "${dynamic}")
if(NOT needed)
    message(FATAL_ERROR "${PROGRAM}: no needed library listed: not the dynamic section expected")
endif()
foreach(line IN LISTS needed)
    if(line MATCHES "libQt")
        message(FATAL_ERROR "${PROGRAM} needs a Qt library: ${line}")
    endif()
endforeach()
list(LENGTH needed count)
message(STATUS "${PROGRAM}: ${count} needed libraries, none of them Qt")
