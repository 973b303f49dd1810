# The target memory primitives with the access hooks, paged block access with the markers of
# unreadable memory and the verified writes, the bit commands and the target-side fill.
target_sources(tevrin_probe PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/TargetMemory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MemoryPages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TargetFill.cpp)
