# zup_add_test(NAME SOURCES file... LIBS lib... [PROPERTIES name value...])
# One GoogleTest binary, run with the shared test main (an offscreen QApplication and
# private XDG folders), its cases registered with CTest; PROPERTIES add to or replace the
# cases' test properties (a label, a longer time-out).
function(zup_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE zup_test_support ${ARG_LIBS})
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120 ${ARG_PROPERTIES})
endfunction()
