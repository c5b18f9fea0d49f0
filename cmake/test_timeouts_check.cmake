# cmake -DBUILD=<build> -DLIMIT=<seconds> -P test_timeouts_check.cmake
# Fails when a CTest test of BUILD may run longer than LIMIT seconds: a test's
# own TIMEOUT property overrides the bound `ctest --timeout` gives the run, so
# a hung test would keep the run going for as long as its property says.
# Reads CTest's own list of the tests and their properties, so every way of
# adding a test is covered, the tests gtest_discover_tests finds too.
if(NOT BUILD OR NOT LIMIT)
  message(FATAL_ERROR "usage: cmake -DBUILD=<build> -DLIMIT=<seconds> -P test_timeouts_check.cmake")
endif()
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${BUILD} --show-only=json-v1
  OUTPUT_VARIABLE json RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "test-timeouts: CTest could not list the tests of ${BUILD}:\n${errors}")
endif()
string(JSON count LENGTH "${json}" tests)
set(long)
if(count GREATER 0)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    # Each test's own object, so that the lookups below read it, not the whole list.
    string(JSON test GET "${json}" tests ${i})
    string(JSON name GET "${test}" name)
    string(JSON nprops ERROR_VARIABLE no_props LENGTH "${test}" properties)
    if(no_props OR nprops EQUAL 0)
      continue()
    endif()
    math(EXPR plast "${nprops} - 1")
    foreach(p RANGE ${plast})
      string(JSON pname GET "${test}" properties ${p} name)
      if(pname STREQUAL "TIMEOUT")
        string(JSON seconds GET "${test}" properties ${p} value)
        if(seconds GREATER LIMIT)
          list(APPEND long "${name} (${seconds} s)")
        endif()
      endif()
    endforeach()
  endforeach()
endif()
if(long)
  list(JOIN long "\n  " lines)
  message(FATAL_ERROR "test-timeouts: these tests may run longer than ${LIMIT} s (their TIMEOUT):\n  ${lines}")
endif()
message(STATUS "test-timeouts: none of the ${count} tests may run longer than ${LIMIT} s")
