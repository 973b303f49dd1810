# Execution control against the simulated probe: the whole session with a scripted user
# interface, the worker's memory jobs, the branch-trace drivers.
if(TARGET tevrin_sim)
  tevrin_test(test_execution_sequence
    ${CMAKE_CURRENT_LIST_DIR}/ExecutionSequenceTest.cpp
    DEPENDS tevrin_execution tevrin_sim)
endif()
if(TARGET tevrin_sim)
  tevrin_test(test_execution_jobs
    ${CMAKE_CURRENT_LIST_DIR}/ExecutionJobsTest.cpp
    DEPENDS tevrin_execution tevrin_sim)
endif()
if(TARGET tevrin_sim)
  # Step Over and Step In against gdb-multiarch's next and step on qemu-sh4.
  tevrin_test(test_execution_line_steps_gdb
    ${CMAKE_CURRENT_LIST_DIR}/LineStepGdbTest.cpp
    DEPENDS tevrin_execution tevrin_sim TIMEOUT 600)
endif()
if(TARGET tevrin_sim)
  # Lines of addresses, addresses of lines, the lines of Step Over stops and the values of every
  # frame against gdb-multiarch (on qemu-sh4) on the programs of tests/fixtures/gdbmatch.
  tevrin_test(test_execution_gdb_match
    ${CMAKE_CURRENT_LIST_DIR}/GdbMatchTest.cpp
    DEPENDS tevrin_execution tevrin_sim tevrin_watchcore TIMEOUT 600)
endif()
