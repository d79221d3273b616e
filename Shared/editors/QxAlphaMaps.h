#pragma once
// Coverage masks (0..255 per pixel) stamped into alpha buffers by the self-drawn displays.

// The plug of a cable end and the brush dot: a disc of diameter 12 centred in a 14 x 14 square,
// row by row.
extern const unsigned char s_AlphaMap[14 * 14];
