# The H-UDI link start-up, the monitor start variants and program download against a scripted
# probe.
tevrin_test(test_link_startup
  ${CMAKE_CURRENT_LIST_DIR}/HudiLinkWireTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DownloadWireTest.cpp
  DEPENDS tevrin_probe)

# Link-up of every sample CPU, the probe's refusals, and downloads of the fixture programs
# checked with objcopy and srec_cmp, against the simulated probe.
if(TARGET tevrin_sim)
  tevrin_test(test_link_startup_sim
    ${CMAKE_CURRENT_LIST_DIR}/LinkStartupSimTest.cpp
    DEPENDS tevrin_probe tevrin_sim tevrin_debuginfo)
endif()
