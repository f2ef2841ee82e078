// --png end to end: the final screen of mode 13h (one byte a pixel at A000h,
// through the palette) and of the text mode, read back with libpng.
#include <string>
#include <vector>

#include "platform/program_io.h"
#include "test_support.h"

#ifdef KESTRAL_HAVE_PNG
#include <png.h>
#endif

namespace kestral {
namespace {

#ifdef KESTRAL_HAVE_PNG
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  std::string Pixel(int x, int y) const {
    char text[8];
    const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    std::snprintf(text, sizeof text, "%02X%02X%02X", p[0], p[1], p[2]);
    return text;
  }
};

Picture ReadPicture(const std::string& name) {
  Picture picture;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, name.c_str())) return picture;
  image.format = PNG_FORMAT_RGB;
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
  }
  return picture;
}

class RunPictureTest : public testing::AssemblerTest {
 protected:
  void SetUp() override {
    AssemblerTest::SetUp();
    platform::ProgramInputFrom(&no_input_);
  }
  void TearDown() override {
    platform::ProgramInputFrom(nullptr);
    AssemblerTest::TearDown();
  }
  std::string no_input_;
};

TEST_F(RunPictureTest, Mode13hIsPaintedThroughThePalette) {
  WriteFile("T.ASM",
            " MOV AX,0013\n INT 10\n MOV AX,0A000\n MOV ES,AX\n"
            " ES:\n MOV BYTE [0000],4\n"
            " MOV DX,3C8\n MOV AL,1\n OUT DX,AL\n INC DX\n MOV AL,3F\n OUT DX,AL\n OUT DX,AL\n"
            " MOV AL,0\n OUT DX,AL\n ES:\n MOV BYTE [0F9FF],1\n"
            " MOV AX,1010\n MOV BX,2\n MOV DH,0\n MOV CX,3F00\n INT 10\n ES:\n MOV BYTE [0140],2\n"
            " MOV AX,4C00\n INT 21\n");
  testing::RunResult result = Run({"--run", "--png", "shot.png", "T.ASM"});
  ASSERT_EQ(result.exit_code, 0) << result.console << result.errors;
  Picture picture = ReadPicture("shot.png");
  ASSERT_EQ(picture.width, 320);
  ASSERT_EQ(picture.height, 200);
  EXPECT_EQ(picture.Pixel(0, 0), "AA0000");      // colour 4 of the colour card: red
  EXPECT_EQ(picture.Pixel(1, 0), "000000");      // the cleared screen
  EXPECT_EQ(picture.Pixel(319, 199), "FFFF00");  // colour 1, set through ports 3C8h and 3C9h
  EXPECT_EQ(picture.Pixel(0, 1), "00FF00");      // colour 2, set through INT 10h AX=1010h
}

TEST_F(RunPictureTest, TheTextScreenIsEightBySixteenCells) {
  WriteFile("T.ASM", " MOV AX,0E41\n INT 10\n MOV AX,0EC4\n INT 10\n MOV AX,4C00\n INT 21\n");
  testing::RunResult result = Run({"--run", "--png", "text.png", "T.ASM"});
  ASSERT_EQ(result.exit_code, 0) << result.console << result.errors;
  Picture picture = ReadPicture("text.png");
  ASSERT_EQ(picture.width, 640);
  ASSERT_EQ(picture.height, 400);
  EXPECT_EQ(picture.Pixel(3, 8), "AAAAAA");  // the bar of the A, light grey
  EXPECT_EQ(picture.Pixel(3, 4), "000000");  // the inside of the A
  EXPECT_EQ(picture.Pixel(8, 8), "AAAAAA");  // the line C4h beside it, from edge to edge
  EXPECT_EQ(picture.Pixel(15, 8), "AAAAAA");
  EXPECT_EQ(picture.Pixel(12, 4), "000000");
  EXPECT_EQ(picture.Pixel(19, 8), "000000");  // the blank cell after it
}

TEST_F(RunPictureTest, APictureThatWouldOverwriteTheSourceIsRefused) {
  WriteFile("T.ASM", " INT 20\n");
  testing::RunResult result = Run({"--run", "--png", "t.asm", "T.ASM"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.console.find("The picture t.asm would overwrite the source T.ASM"),
            std::string::npos)
      << result.console;
  EXPECT_EQ(ReadFile("T.ASM"), " INT 20\n");
}
#endif

}  // namespace
}  // namespace kestral
