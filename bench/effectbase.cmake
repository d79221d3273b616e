# effect base, ramp, curve and wave tables, dry/wet mixer
qx_add_bench(effectbase_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/effectbase_bench.cpp LIBS qx::runtime)
