#pragma once
// Coverage masks (0..255 per pixel) stamped into alpha buffers by the self-drawn displays.

// The plug of a cable end and the brush dot: a disc of diameter 12 centred in a 14 x 14 square,
// row by row.
extern const unsigned char s_AlphaMap[14 * 14];

// Outline and core dots of a cable: 10 x 10 masks of 7 x 7 pixels laid side by side in a 70 x 70
// image (rows of 70); the mask for the sub-pixel offset (fx / 10, fy / 10) starts at row 7 fy,
// column 7 fx and covers a disc of radius 3 (outline) or 2 (core) centred at (3 + fx / 10,
// 3 + fy / 10).
extern const unsigned char* const s_AlphaMap3;
extern const unsigned char* const s_AlphaMap2;
