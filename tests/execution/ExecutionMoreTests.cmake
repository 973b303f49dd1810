# Execution control against the simulated probe with the back end's own wiring: System Setup
# answered with OK and Cancel, and the dual-core commands and notices on the two-core sample.
if(TARGET tevrin_sim)
  tevrin_test(test_execution_setup_dual
    ${CMAKE_CURRENT_LIST_DIR}/ExecutionSetupAndDualCoreTest.cpp
    DEPENDS tevrin_execution tevrin_sim)
endif()
