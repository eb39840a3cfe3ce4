# The hardening Debian builds its packages with (stack protector, fortified
# string and memory functions, format checks, read-only relocations bound
# at start, position-independent executables), taken from dpkg-buildflags
# so that it follows the distribution's policy. The flags are those that
# hardening=+all adds over hardening=-all: the optimisation and debug flags
# of the build type stay as they are.
#
# Off for the sanitizer and fuzz builds: fortified functions check beneath
# AddressSanitizer's interceptors and hide what it would report.
if(VANTREL_SANITIZE OR VANTREL_BUILD_FUZZ)
    set(vantrel_hardening_default OFF)
else()
    set(vantrel_hardening_default ON)
endif()
option(VANTREL_HARDENING "Build with the hardening flags of dpkg-buildflags" ${vantrel_hardening_default})

# Position-independent executables whatever the compiler's default.
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# Whether the flags went in, for the tests of what they do.
set(VANTREL_HARDENED OFF)
find_program(VANTREL_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT VANTREL_HARDENING)
    return()
endif()
if(NOT VANTREL_DPKG_BUILDFLAGS)
    message(WARNING "dpkg-buildflags is missing: the programs are built without hardening flags")
    return()
endif()

# The words of `dpkg-buildflags --get FLAG` under the given hardening.
function(vantrel_dpkg_flags flag hardening result)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=${hardening}
                            ${VANTREL_DPKG_BUILDFLAGS} --get ${flag}
                    OUTPUT_VARIABLE words OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "dpkg-buildflags --get ${flag} failed: ${status}")
    endif()
    separate_arguments(words UNIX_COMMAND "${words}")
    set(${result} ${words} PARENT_SCOPE)
endfunction()

function(vantrel_hardening_flags flag result)
    vantrel_dpkg_flags(${flag} +all with)
    vantrel_dpkg_flags(${flag} -all without)
    if(without)
        list(REMOVE_ITEM with ${without})
    endif()
    set(${result} ${with} PARENT_SCOPE)
endfunction()

vantrel_hardening_flags(CPPFLAGS vantrel_hardening_cpp)
vantrel_hardening_flags(CXXFLAGS vantrel_hardening_cxx)
vantrel_hardening_flags(LDFLAGS vantrel_hardening_ld)
string(JOIN " " vantrel_hardening_text ${vantrel_hardening_cpp} ${vantrel_hardening_cxx} ${vantrel_hardening_ld})
message(STATUS "Hardening: ${vantrel_hardening_text}")

# _FORTIFY_SOURCE works only when the compiler optimises, and says so
# in every file otherwise.
add_compile_options("$<$<NOT:$<CONFIG:Debug>>:${vantrel_hardening_cpp}>" ${vantrel_hardening_cxx})
add_link_options(${vantrel_hardening_ld})
set(VANTREL_HARDENED ON)
