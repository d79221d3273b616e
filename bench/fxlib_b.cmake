# The effect library's second group, each effect alone: multiples of real time at 44.1 kHz stereo,
# and allocations while processing.
if(TARGET qx_fxlib)
  qx_add_bench(fxlib_b_bench SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/fxlib_b_bench.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BenchSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../tests/AllocationCounter.cpp
    LIBS qx::fxlib)
endif()
