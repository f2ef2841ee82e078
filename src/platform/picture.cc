// libpng encodes into memory (its errors come back through setjmp, with no
// C++ object in between), and the file is written as every output is.
#include "platform/picture.h"

#include "platform/failures.h"
#include "platform/files.h"

#ifdef KESTRAL_HAVE_PNG
#include <png.h>
#endif

namespace kestral::platform {
namespace {

#ifdef KESTRAL_HAVE_PNG
void AppendBytes(png_structp png, png_bytep data, png_size_t size) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}

void NoFlush(png_structp) {}

// Fills `encoded` with the PNG; false when libpng gives up.
bool Encode(int width, int height, const std::uint8_t* rgb, std::string* encoded) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, encoded, AppendBytes, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int row = 0; row < height; ++row) {
    png_write_row(png, rgb + static_cast<std::size_t>(row) * static_cast<std::size_t>(width) * 3);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}
#endif

}  // namespace

bool CanWritePictures() {
#ifdef KESTRAL_HAVE_PNG
  return true;
#else
  return false;
#endif
}

void WritePicture(ByteWriter& file, int width, int height, const std::vector<std::uint8_t>& rgb) {
  std::string encoded;
#ifdef KESTRAL_HAVE_PNG
  if (!Encode(width, height, rgb.data(), &encoded)) {
    throw RuntimeFailure{io_error::kGeneralFailure, site::kPictureWrite};
  }
#else
  (void)width;
  (void)height;
  (void)rgb;
#endif
  file.Empty();
  file.Write(encoded);
  file.Close();
}

}  // namespace kestral::platform
