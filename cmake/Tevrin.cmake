# Helpers shared by every folder.

# tevrin_library(<name> <sources...> [DEPENDS <libs...>])
# Builds the static library tevrin_<name> with the repository root on its include path.
function(tevrin_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  add_library(tevrin_${name} STATIC ${ARG_UNPARSED_ARGUMENTS})
  target_include_directories(tevrin_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(ARG_DEPENDS)
    target_link_libraries(tevrin_${name} PUBLIC ${ARG_DEPENDS})
  endif()
endfunction()

# tevrin_test(<name> <sources...> DEPENDS <libs...> [ENVIRONMENT <k=v...>] [TIMEOUT <s>])
# Builds one GoogleTest program into build/tests and registers it with CTest.
function(tevrin_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "DEPENDS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    TEVRIN_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures"
    TEVRIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TEVRIN_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set(env QT_QPA_PLATFORM=offscreen ${ARG_ENVIRONMENT})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
  tevrin_test_limit(${name} ${ARG_TIMEOUT})
endfunction()

# tevrin_test_limit(<test> <seconds>)
# The test's time limit: seconds in the release build, TEVRIN_TEST_TIME_SCALE times as many in a
# sanitizer build. Called in the folder that added the test.
function(tevrin_test_limit test seconds)
  math(EXPR scaled "${seconds} * ${TEVRIN_TEST_TIME_SCALE}")
  set_tests_properties(${test} PROPERTIES TIMEOUT ${scaled})
endfunction()
