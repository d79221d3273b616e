# preset banks: program lookups on the audio thread, rescans on the main thread
qx_add_bench(banks_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/banks_bench.cpp LIBS qx::runtime)
