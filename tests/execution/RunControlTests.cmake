tevrin_test(test_target_nextpc NextPcTest.cpp DEPENDS tevrin_execution)
tevrin_test(test_target_runcontrol RunControlTest.cpp DEPENDS tevrin_execution)
tevrin_test(test_target_line_step LineStepTest.cpp DEPENDS tevrin_execution)
if(TARGET tevrin_sim)
  tevrin_test(test_target_runcontrol_sim RunControlSimTest.cpp DEPENDS tevrin_execution tevrin_sim)
  tevrin_test(test_target_dualcore_sim DualCoreControlSimTest.cpp DEPENDS tevrin_execution tevrin_sim)
  # Runs of the call-stack fixtures compared with gdb: registers of either bank, returns in recursion.
  tevrin_test(test_return_activation_sim ReturnActivationSimTest.cpp DEPENDS tevrin_execution tevrin_sim)
endif()
