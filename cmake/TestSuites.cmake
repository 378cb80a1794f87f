# CTest runs a GoogleTest executable one test suite per process.
#
# Starting a sanitizer-built test binary costs more processor time than most of its tests (the
# loader's relocations, the sanitizers' set-up and the leak check at exit): with a process per
# test, the starts were half of what CTest spent. A process per suite keeps a failing test's name
# and output in CTest's report and lets suites run side by side; scripts/test runs the core's
# binary whole besides, which shows a test that leaves something behind for the next.
#
# kvt_test_suites(<target> [LABELS <label>...] [START_FIRST] [THREADS] [LAUNCHER <program>])
#   Lists the target's tests after every link and registers one CTest test per suite, named as
#   the suite and running it with --gtest_filter=<suite>.*. Its time-out is 300 s per test of
#   the suite, at most 600 s (one end-to-end walk takes 100 s on a loaded machine): a hung test
#   still ends the run well within CI's limit.
#   START_FIRST: the target's suites are long and mostly wait (on the controller simulator's
#   real-time delays); CTest starts them before the others, so that their waits overlap the
#   others' work instead of ending the run alone.
#   THREADS: the target's tests start threads (the comms thread, the controller simulator, a
#   worker): its suites get the label "threads" and the target joins kvt_threaded_tests, which
#   scripts/race-check builds with ThreadSanitizer and runs by that label.
#   LAUNCHER: a program that runs the listing and every suite (the window tests' virtual
#   display); the suites of one target then share one launch each.
#   The target is linked with kvt_test_own_folders (tests/support/OwnFolders.cpp): each of its
#   processes runs with a home, XDG and temporary folders of its own, removed at its exit.

set(KVT_TEST_SUITES_LISTER ${CMAKE_CURRENT_LIST_DIR}/TestSuitesList.cmake)

# Every test executable whose tests start threads (kvt_test_suites(... THREADS)).
add_custom_target(kvt_threaded_tests)

function(kvt_test_suites target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "START_FIRST;THREADS" "LAUNCHER" "LABELS")
    target_link_libraries(${target} PRIVATE kvt_test_own_folders)
    if(arg_THREADS)
        list(APPEND arg_LABELS threads)
        add_dependencies(kvt_threaded_tests ${target})
    endif()
    # CTest starts the tests of the highest cost first (until it has measured their times).
    set(cost 0)
    if(arg_START_FIRST)
        set(cost 1000)
    endif()
    set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
    add_custom_command(TARGET ${target} POST_BUILD
        BYPRODUCTS ${ctest_file}
        COMMAND ${CMAKE_COMMAND}
                -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>"
                -D "TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
                -D "TEST_LABELS=${arg_LABELS}"
                -D "TIMEOUT_PER_TEST=300"
                -D "TIMEOUT_LIMIT=600"
                -D "TEST_COST=${cost}"
                -D "TEST_LAUNCHER=${arg_LAUNCHER}"
                -D "CTEST_FILE=${ctest_file}"
                -P ${KVT_TEST_SUITES_LISTER}
        VERBATIM)
    # A build of some targets only (scripts/race-check's) has no listing of the others: CTest
    # then shows one failing test per target not built, which a run by label leaves out.
    set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
    file(WRITE ${include_file}
        "if(EXISTS [==[${ctest_file}]==])\n"
        "    include([==[${ctest_file}]==])\n"
        "else()\n"
        "    add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
