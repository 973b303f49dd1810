# The CPU definition reader with the CPU settings, and the target register model.
target_sources(tevrin_probe PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CpuDefinition.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TargetRegister.cpp)
