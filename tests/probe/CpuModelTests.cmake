# The CPU definition reader, the sample CPU folder and the register model against a scripted
# probe; the register codes against sh-elf-objdump.
tevrin_test(test_cpu_model
  ${CMAKE_CURRENT_LIST_DIR}/CpuDefinitionTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TargetRegisterTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RegisterCodesDisassemblyTest.cpp
  DEPENDS tevrin_probe)

# Every register of every sample CPU through the simulated probe.
if(TARGET tevrin_sim)
  tevrin_test(test_cpu_model_sim
    ${CMAKE_CURRENT_LIST_DIR}/CpuModelSimTest.cpp
    DEPENDS tevrin_probe tevrin_sim)
endif()
