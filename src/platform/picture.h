// The picture of --png: pixels as red, green and blue bytes, written to a PNG
// file through libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

namespace kestral::platform {

/// True when this build can write PNG files (it was built with libpng).
bool CanWritePictures();

/// Empties `file` (opened with the run's other outputs) and writes `rgb`
/// (width * height pixels of three bytes, row by row from the top) into it as a
/// PNG; a failed file operation ends the run with the report.
void WritePicture(ByteWriter& file, int width, int height, const std::vector<std::uint8_t>& rgb);

}  // namespace kestral::platform
