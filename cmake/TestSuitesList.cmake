# Run by kvt_test_suites (TestSuites.cmake) after a test executable is linked: writes the CTest
# file registering one test per suite of TEST_EXECUTABLE.
#
# Input: TEST_EXECUTABLE, TEST_WORKING_DIR, TEST_LABELS (a list), TIMEOUT_PER_TEST, TIMEOUT_LIMIT,
# TEST_COST, CTEST_FILE, TEST_LAUNCHER (empty, or a program to run the executable through).

execute_process(
    COMMAND ${TEST_LAUNCHER} ${TEST_EXECUTABLE} --gtest_list_tests
    WORKING_DIRECTORY ${TEST_WORKING_DIR}
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE listing_errors
    RESULT_VARIABLE listing_result
    TIMEOUT 120)
if(NOT listing_result EQUAL 0)
    file(REMOVE ${CTEST_FILE})
    message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${listing_result}):\n"
                        "${listing}${listing_errors}")
endif()

# The listing holds a suite line ("Suite." or "Prefix/Suite/0.  # TypeParam = ...") followed by
# its tests, each indented. Other lines (a main's banner) are neither.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
set(current "")
foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
        set(current "${CMAKE_MATCH_1}")
        list(APPEND suites "${current}")
        set(count_${current} 0)
    elseif(line MATCHES "^  [^ ]" AND NOT current STREQUAL "")
        math(EXPR count_${current} "${count_${current}} + 1")
    endif()
endforeach()

set(launcher "")
if(TEST_LAUNCHER)
    set(launcher "[==[${TEST_LAUNCHER}]==] ")
endif()
set(content "# Written by TestSuitesList.cmake from ${TEST_EXECUTABLE} --gtest_list_tests.\n")
foreach(suite IN LISTS suites)
    math(EXPR timeout "${TIMEOUT_PER_TEST} * ${count_${suite}}")
    if(timeout GREATER TIMEOUT_LIMIT)
        set(timeout ${TIMEOUT_LIMIT})
    endif()
    string(APPEND content
        "add_test([==[${suite}]==] ${launcher}[==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${suite}]==] PROPERTIES\n"
        "    WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==] TIMEOUT ${timeout} COST ${TEST_COST}")
    if(TEST_LABELS)
        string(APPEND content " LABELS [==[${TEST_LABELS}]==]")
    endif()
    string(APPEND content ")\n")
endforeach()
file(WRITE ${CTEST_FILE} "${content}")
