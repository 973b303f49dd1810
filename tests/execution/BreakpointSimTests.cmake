# Breakpoints end to end: the breakpoint commands and modules with the run-control engine against
# the simulated probe running the fixture programs.
if(TARGET tevrin_sim)
  tevrin_test(test_break_sim
    ${CMAKE_CURRENT_LIST_DIR}/BreakpointSimTest.cpp
    DEPENDS tevrin_execution tevrin_sim)
endif()
