# Back-end start-up: the execution control's neighbours, the Linux application hooks, the
# disassembler's CPU source and the target control, in the order the application needs them.
target_sources(tevrin_execution PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BackEnd.cpp)
