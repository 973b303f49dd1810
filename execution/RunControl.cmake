# The run-control engine: next-PC decoding, stop records and the probe's run and step commands,
# the single-core step-mode drivers and the dual-core command state machine.
target_sources(tevrin_execution PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DualCoreControl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LineStep.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NextPc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RunControl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RunBreakModules.cpp)
