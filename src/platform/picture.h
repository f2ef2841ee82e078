// The picture of --png: pixels as red, green and blue bytes, written to a PNG
// file through libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestral::platform {

/// True when this build can write PNG files (it was built with libpng).
bool CanWritePictures();

/// Writes `rgb` (width * height pixels of three bytes, row by row from the top)
/// to `name` as a PNG file; a failed file operation ends the run with the report.
void WritePicture(const std::string& name, int width, int height,
                  const std::vector<std::uint8_t>& rgb);

}  // namespace kestral::platform
