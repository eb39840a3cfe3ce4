# cmake -DMACHINE_TOOL=.../vantrel-machine -DSCREENSHOT_TOOL=.../main-window-screenshot
#       -DWORK=... -DDATE_FILE=.../release-date -DOUTPUT=.../main-window.png -P screenshot.cmake
#
# The screenshot of the main window that the package ships: a new machine
# in WORK with the programs beside MACHINE_TOOL installed in it, and the
# picture main-window-screenshot takes there offscreen. What the programs
# say is shown only when a step fails.
foreach(input MACHINE_TOOL SCREENSHOT_TOOL WORK DATE_FILE OUTPUT)
    if(NOT DEFINED ${input})
        message(FATAL_ERROR "screenshot.cmake needs -D${input}=...")
    endif()
endforeach()

set(ENV{VANTREL_MACHINE} ${WORK})
set(ENV{QT_QPA_PLATFORM} offscreen)
file(STRINGS ${DATE_FILE} date LIMIT_COUNT 1)
get_filename_component(folder ${OUTPUT} DIRECTORY)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${folder})

function(step)
    execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE said ERROR_VARIABLE said RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        file(REMOVE_RECURSE ${WORK})
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "${command}: ${status}\n${said}")
    endif()
endfunction()

step(${MACHINE_TOOL} create ${WORK})
step(${MACHINE_TOOL} install)
step(${SCREENSHOT_TOOL} ${WORK}/drive_c/progs/vantrel1_0/vantrel ${date} ${OUTPUT}.new)
file(RENAME ${OUTPUT}.new ${OUTPUT})
file(REMOVE_RECURSE ${WORK})
