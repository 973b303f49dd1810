# Linux application debugging: the kernel's task list, the application's tasks and memory areas,
# the memory access hooks, run preparation and stop tracking, and the chip hooks.
target_sources(tevrin_execution PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/LinuxApplication.cpp)
