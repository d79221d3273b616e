#pragma once

// Builds the framework's load-time tables (default sync lists, slope table) once. Safe to call from
// any translation unit's static initialiser and from any thread; later calls do nothing.
void qxStaticInitialize();
