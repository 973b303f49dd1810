# The H-UDI link start-up with the debug monitor, and program download.
target_sources(tevrin_probe PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/HudiLink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Download.cpp)
