# The memory primitives, block access, verified writes, bit commands and fill against a scripted
# probe (the transport writes one by one), and the fill routines against sh-elf-objdump.
tevrin_test(test_target_memory
  ${CMAKE_CURRENT_LIST_DIR}/TargetMemoryWireTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FillRoutineDisassemblyTest.cpp
  DEPENDS tevrin_probe)

# Against the simulated probe over TCP, for a big- and a little-endian target.
if(TARGET tevrin_sim)
  tevrin_test(test_target_memory_sim
    ${CMAKE_CURRENT_LIST_DIR}/TargetMemorySimTest.cpp
    DEPENDS tevrin_probe tevrin_sim)
endif()
