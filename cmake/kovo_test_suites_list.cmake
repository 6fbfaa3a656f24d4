# Run by CTest when a test binary is newer than its list: asks the binary for its test cases and
# writes one test per suite ("Suite.*"), named after the binary and the suite, and one test per case
# ("Suite.Case") of the suites kept apart.
#   kovo_suites_exe, kovo_suites_name, kovo_suites_dir, kovo_suites_properties,
#   kovo_cases_properties, kovo_suites_apart, kovo_suites_list
execute_process(COMMAND "${kovo_suites_exe}" --gtest_list_tests
                WORKING_DIRECTORY "${kovo_suites_dir}"
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${kovo_suites_exe} --gtest_list_tests failed (${result}):\n${listing}${errors}")
endif()
# The listing's lines: a suite as "Suite." (a typed or value-parameterised one named
# "Prefix/Suite" or "Suite/N", with a comment after it), each case indented below it.
string(REPLACE ";" "\\;" listing "${listing}")
string(REGEX REPLACE "\r?\n" ";" lines "${listing}")
set(content "")
set(apart_suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    string(REPLACE "/" ";" parts "${suite}")
    set(apart_suite "")
    foreach(part IN LISTS parts)
      list(FIND kovo_suites_apart "${part}" at)
      if(NOT at EQUAL -1)
        set(apart_suite "${suite}")
      endif()
    endforeach()
    if(apart_suite STREQUAL "")
      set(test "${kovo_suites_name}.${suite}")
      string(APPEND content "add_test([==[${test}]==] [==[${kovo_suites_exe}]==] [==[--gtest_filter=${suite}.*]==])\n"
                            "set_tests_properties([==[${test}]==] PROPERTIES WORKING_DIRECTORY [==[${kovo_suites_dir}]==] "
                            "${kovo_suites_properties})\n")
    endif()
  elseif(NOT apart_suite STREQUAL "" AND line MATCHES "^  ([^ ]+)")
    set(test "${apart_suite}.${CMAKE_MATCH_1}")
    string(APPEND content "add_test([==[${test}]==] [==[${kovo_suites_exe}]==] [==[--gtest_filter=${test}]==])\n"
                          "set_tests_properties([==[${test}]==] PROPERTIES WORKING_DIRECTORY [==[${kovo_suites_dir}]==] "
                          "${kovo_cases_properties})\n")
  endif()
endforeach()
file(WRITE "${kovo_suites_list}" "${content}")
