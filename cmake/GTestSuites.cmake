# varnel_gtest_suites(<target> [LABELS <label>...]): CTest runs each GoogleTest
# suite of <target> as one test (cmake/GTestSuiteList.cmake writes the list
# each time the program is built). Run a single test with the program's own
# --gtest_filter.
function(varnel_gtest_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LABELS")
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  # A list's semicolons would split the command's argument: commas carry it.
  string(REPLACE ";" "," labels "${arg_LABELS}")
  add_custom_command(
    TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D "PROGRAM=$<TARGET_FILE:${target}>" -D "OUTPUT=${list_file}"
            -D "LABELS=${labels}" -D "WORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}"
            -P "${PROJECT_SOURCE_DIR}/cmake/GTestSuiteList.cmake"
    BYPRODUCTS "${list_file}"
    VERBATIM)
  # A program not built yet shows as a test that fails, as with
  # gtest_discover_tests, rather than as no tests at all.
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  file(WRITE "${include_file}"
       "if(EXISTS [==[${list_file}]==])\n"
       "  include([==[${list_file}]==])\n"
       "else()\n"
       "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
