# Run as a script after a GoogleTest program is built: asks it for its tests
# and writes one CTest test per suite, each running the suite's tests in one
# process. A process per test spent most of a sanitizer run starting
# processes (about 0.3 s of CPU each under ASan), not testing.
#   -D PROGRAM=<test program> -D OUTPUT=<file to write> -D LABELS=<a,b>
#   -D WORKING_DIRECTORY=<dir>
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
                WORKING_DIRECTORY "${WORKING_DIRECTORY}"
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${result}):\n${errors}")
endif()

string(REPLACE "," ";" LABELS "${LABELS}")
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
foreach(line IN LISTS lines)
  # A suite's line starts in the first column and ends with its dot, before
  # any "# TypeParam" note; its tests follow, indented.
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND script
           "add_test([==[${suite}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
           "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==]")
    if(LABELS)
      string(APPEND script " LABELS [==[${LABELS}]==]")
    endif()
    string(APPEND script ")\n")
  endif()
endforeach()
file(WRITE "${OUTPUT}" "${script}")
