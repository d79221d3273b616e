# the whole plug-in object processing stereo at 44.1 kHz
qx_add_bench(plugin_bench SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/plugin_bench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BenchSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../tests/AllocationCounter.cpp
  LIBS t2::engine)
