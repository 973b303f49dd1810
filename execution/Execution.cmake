# Execution control: connection, setup and target link; the error recovery and the core switch
# below the commands and jobs; the run commands and the running and stopped notices; the worker's
# progress and memory jobs; the branch-trace drivers.
target_sources(tevrin_execution PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CoreSwitch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ErrorRecovery.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LinkHandOver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PaneLink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ExecutionControl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TargetLink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RunCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WorkerJobs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BranchTrace.cpp)
