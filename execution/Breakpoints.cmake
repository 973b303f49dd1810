# Software breaks, hardware break channels and their types, the breakpoint table with its channel
# assignment, and the breakpoint commands with their persistence.
target_sources(tevrin_execution PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BreakTypes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HardBreak.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SoftBreak.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BreakTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BreakCommands.cpp)
