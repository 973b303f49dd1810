# The command-file interpreter: compiling, linking, running the variable lines, errors, limits and
# a bounded fuzz of the compiler.
tevrin_test(test_target_command_file
  ${CMAKE_CURRENT_LIST_DIR}/CommandFileTest.cpp
  DEPENDS tevrin_execution)

# Command files against the simulated probe: the request log, the target's memory and registers.
if(TARGET tevrin_sim)
  tevrin_test(test_target_command_file_sim
    ${CMAKE_CURRENT_LIST_DIR}/CommandFileSimTest.cpp
    DEPENDS tevrin_execution tevrin_sim)
endif()
