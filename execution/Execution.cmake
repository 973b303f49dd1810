# Execution control: connection, setup and target link; the run commands and the running and
# stopped notices; the worker's idle, progress and memory jobs; the branch-trace drivers.
target_sources(tevrin_execution PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ExecutionControl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RunCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WorkerJobs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BranchTrace.cpp)
