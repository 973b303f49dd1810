if(TARGET tevrin_sim)
  tevrin_test(test_target_linux_application LinuxApplicationTest.cpp DEPENDS tevrin_execution tevrin_sim)
endif()
