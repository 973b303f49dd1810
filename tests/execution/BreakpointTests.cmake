# Software breaks, break channels and types, the breakpoint table and its commands.
if(TARGET tevrin_sim)
  tevrin_test(test_break_channels
    ${CMAKE_CURRENT_LIST_DIR}/BreakChannelTypesTest.cpp
    DEPENDS tevrin_execution tevrin_sim)
endif()
if(TARGET tevrin_sim)
  tevrin_test(test_break_table
    ${CMAKE_CURRENT_LIST_DIR}/BreakTableTest.cpp
    DEPENDS tevrin_execution tevrin_sim)
endif()
if(TARGET tevrin_sim)
  tevrin_test(test_soft_breaks
    ${CMAKE_CURRENT_LIST_DIR}/SoftBreakTest.cpp
    DEPENDS tevrin_execution tevrin_sim)
endif()
if(TARGET tevrin_sim)
  tevrin_test(test_break_commands
    ${CMAKE_CURRENT_LIST_DIR}/BreakCommandsTest.cpp
    DEPENDS tevrin_execution tevrin_sim)
endif()
