# effect container, tone effect, snapshot undo, timed lists
qx_add_bench(periphery_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/periphery_bench.cpp LIBS qx::runtime)
