#pragma once
// Tables that compare renders (block sizes, loops, far starts, program changes, edges) run in full
// in an optimised build; under the sanitizers each case keeps a short pass (a few block sizes, the
// first second), so every case still runs there. Suites that use this are added with RENDER.
namespace qx::test {
#if defined(QX_FULL_RENDER_TABLES) && QX_FULL_RENDER_TABLES
inline constexpr bool kFullRenderTables = true;
#else
inline constexpr bool kFullRenderTables = false;
#endif
} // namespace qx::test
