# Each effect alone and the whole engine with all fourteen lanes: multiples of real time at 44.1 kHz
# stereo, and allocations on the audio thread once warm.
qx_add_bench(effects_chain_bench SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/effects_chain_bench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BenchSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../tests/AllocationCounter.cpp
  LIBS t2::engine)
