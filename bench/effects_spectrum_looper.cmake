# Spectrum and Looper A, as multiples of real time at 44.1 kHz stereo in the slot's 32-sample pieces
qx_add_bench(effects_spectrum_looper_bench SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/effects_spectrum_looper_bench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BenchSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../tests/AllocationCounter.cpp
  LIBS t2::effects)
