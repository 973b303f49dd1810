# The command-file interpreter: compiles ".tvc"/".mvc" files to code words and runs them against
# the target; the command file of each context.
target_sources(tevrin_execution PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CommandFile.cpp)
