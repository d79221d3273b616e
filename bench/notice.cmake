# the message box's text layout in its font, beside the layout it replaced
find_package(PkgConfig REQUIRED)
pkg_check_modules(NOTICE_BENCH_CAIRO REQUIRED IMPORTED_TARGET cairo)
qx_add_bench(notice_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/notice_bench.cpp
  LIBS t2::editor PkgConfig::NOTICE_BENCH_CAIRO)
