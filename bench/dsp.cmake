# DSP blocks: direct filter modes and the three-band EQ, samples per second.
qx_add_bench(dsp_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/dsp_bench.cpp LIBS qx::runtime)
