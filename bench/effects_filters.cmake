# Ring, Filter and the ladder models: multiples of real time at 44.1 kHz stereo.
qx_add_bench(effects_filters_bench SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/effects_filters_bench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BenchSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../tests/AllocationCounter.cpp
  LIBS t2::effects)
