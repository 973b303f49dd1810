# Back-end start-up: the one wiring place of the back end's neighbours (program slots, Linux
# awareness, dual-core loop, break modules, run notices, worker pause, the debug information's
# target, the disassembler's CPU source), the access layer's adapters, and the target control.
target_sources(tevrin_execution PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AccessLayerSlots.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BackEnd.cpp)
