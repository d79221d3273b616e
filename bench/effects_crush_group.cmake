# Crush, Tonalizer, Modulation and Phaser: multiples of real time at 44.1 kHz stereo, and
# allocations while processing.
qx_add_bench(effects_crush_group_bench SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/effects_crush_group_bench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BenchSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../tests/AllocationCounter.cpp
  LIBS t2::effects)
