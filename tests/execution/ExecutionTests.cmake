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
