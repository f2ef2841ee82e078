// The characters of the text screen as pictures, for --png: cells of 8x16
// pixels.
#pragma once

#include <cstdint>

namespace kestral::machine {

/// True when pixel (x, y) of the cell of code page 437 character `ch` is ink;
/// x is 0-7, y 0-15.
bool GlyphPixel(std::uint8_t ch, int x, int y);

}  // namespace kestral::machine
