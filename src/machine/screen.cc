// The screen lives in the program's memory: the 80x25 text cells (character,
// attribute) at B800:0000 and, in mode 13h, 320x200 pixels of a byte each at
// A000:0000; the cursor is the BIOS's, at 0040:0050. A teletype writes at the
// cursor and scrolls the screen up a line at the bottom.
#include <algorithm>
#include <cmath>

#include "machine/font.h"
#include "machine/machine.h"

namespace kestral::machine {
namespace {

constexpr std::uint8_t kPlainAttribute = 0x07;  // light grey on black

std::uint16_t CellOffset(int row, int column) {
  return static_cast<std::uint16_t>((row * kColumns + column) * 2);
}

// The characters of code page 437 as UTF-8, from 00h (a blank) to FFh.
const std::array<std::string_view, 256>& CodePage437() {
  static const std::array<std::string_view, 256> table = [] {
    static constexpr std::string_view kGlyphs =
        " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
        " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
        "`abcdefghijklmnopqrstuvwxyz{|}~⌂"
        "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»"
        "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
        "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ ";
    std::array<std::string_view, 256> glyphs{};
    std::size_t at = 0;
    for (std::string_view& glyph : glyphs) {
      std::size_t length = 1;
      while (at + length < kGlyphs.size() && (kGlyphs[at + length] & 0xC0) == 0x80) ++length;
      glyph = kGlyphs.substr(at, length);
      at += length;
    }
    return glyphs;
  }();
  return table;
}

void SetCursor(Machine& m, int row, int column) {
  m.cpu.Write8(kBiosData, 0x50, static_cast<std::uint8_t>(column));
  m.cpu.Write8(kBiosData, 0x51, static_cast<std::uint8_t>(row));
}

}  // namespace

std::uint8_t VideoMode(const Machine& m) { return m.cpu.Read8(kBiosData, 0x49); }

void SetVideoMode(Machine& m, std::uint8_t mode) {
  Cpu& c = m.cpu;
  const bool keep = (mode & 0x80) != 0;  // bit 7: the memory is not cleared
  mode &= 0x7F;
  if (mode != 0x13 && mode > 0x07) mode = 0x03;
  c.Write8(kBiosData, 0x49, mode);
  c.Write8(kBiosData, 0x4A, mode <= 1 ? 40 : kColumns);
  SetCursor(m, 0, 0);
  if (keep) return;
  if (mode == 0x13) {
    for (std::uint32_t i = 0; i < 320u * 200u; ++i)
      c.Write8(kGraphicsSegment, static_cast<std::uint16_t>(i), 0);
  } else {
    ScrollWindow(m, 0, kPlainAttribute, 0, 0, kRows - 1, kColumns - 1);
  }
}

void ScrollWindow(Machine& m, int lines, std::uint8_t attribute, int top, int left, int bottom,
                  int right) {
  Cpu& c = m.cpu;
  bottom = std::min(bottom, kRows - 1);
  right = std::min(right, kColumns - 1);
  if (top > bottom || left > right) return;
  const int height = bottom - top + 1;
  // Zero lines, or as many as the window has, blank it.
  if (lines == 0 || std::abs(lines) >= height) lines = height;
  const bool up = lines > 0;
  const int count = std::abs(lines);
  for (int i = 0; i < height; ++i) {
    const int row = up ? top + i : bottom - i;
    const int from = up ? row + count : row - count;
    for (int column = left; column <= right; ++column) {
      std::uint16_t cell = static_cast<std::uint16_t>(' ' | attribute << 8);
      if (i < height - count) cell = c.Read16(kTextSegment, CellOffset(from, column));
      c.Write16(kTextSegment, CellOffset(row, column), cell);
    }
  }
}

void TeletypeOut(Machine& m, std::uint8_t byte) {
  Cpu& c = m.cpu;
  int column = c.Read8(kBiosData, 0x50), row = c.Read8(kBiosData, 0x51);
  const bool text = VideoMode(m) != 0x13;
  switch (byte) {
    case 0x07:  // the bell sounds on the console only
      return;
    case 0x08:
      if (column > 0) --column;
      break;
    case 0x0A:
      ++row;
      break;
    case 0x0D:
      column = 0;
      break;
    default:
      if (text && row < kRows && column < kColumns)
        c.Write8(kTextSegment, CellOffset(row, column), byte);
      ++column;
      break;
  }
  if (column >= kColumns) {
    column = 0;
    ++row;
  }
  if (row >= kRows) {
    if (text) ScrollWindow(m, 1, kPlainAttribute, 0, 0, kRows - 1, kColumns - 1);
    row = kRows - 1;
  }
  SetCursor(m, row, column);
}

std::string ScreenText(const Machine& m) {
  std::string screen;
  for (int row = 0; row < kRows; ++row) {
    std::string line;
    std::size_t kept = 0;
    for (int column = 0; column < kColumns; ++column) {
      const std::uint8_t ch = m.cpu.Read8(kTextSegment, CellOffset(row, column));
      line += CodePage437()[ch];
      if (ch != ' ' && ch != 0 && ch != 0xFF) kept = line.size();
    }
    line.resize(kept);
    screen += line;
    screen += '\n';
  }
  return screen;
}

void SetDefaultPalette(Machine& m) {
  // The sixteen colours of the colour card, sixteen greys, then nine rings of
  // 24 hues (three brightnesses, three strengths of colour), near the VGA's own.
  static constexpr std::uint8_t kCga[16][3] = {
      {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
      {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i) std::copy(kCga[i], kCga[i] + 3, m.palette.begin() + i * 3);
  static constexpr std::uint8_t kGreys[16] = {0,  5,  8,  11, 14, 17, 20, 24,
                                              28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) std::fill_n(m.palette.begin() + (16 + i) * 3, 3, kGreys[i]);
  static constexpr double kBright[3] = {63, 28, 16}, kWhite[3] = {0, 0.45, 0.7};
  for (int ring = 0; ring < 9; ++ring) {
    const double high = kBright[ring / 3], low = high * kWhite[ring % 3];
    for (int hue = 0; hue < 24; ++hue) {
      std::uint8_t* rgb = m.palette.data() + (32 + ring * 24 + hue) * 3;
      for (int channel = 0; channel < 3; ++channel) {
        // Each channel is full for a third of the ring, ramps for a sixth each side.
        const int phase = (hue - channel * 8 + 24 + 4) % 24;  // 0-23 from where it starts to rise
        double level = phase < 4    ? phase / 4.0
                       : phase < 12 ? 1.0
                       : phase < 16 ? (16 - phase) / 4.0
                                    : 0.0;
        rgb[channel] = static_cast<std::uint8_t>(low + (high - low) * level);
      }
    }
  }
}

std::vector<std::uint8_t> ScreenPixels(const Machine& m, int* width, int* height) {
  auto colour = [&m](std::uint8_t index, std::uint8_t* out) {
    for (int i = 0; i < 3; ++i)
      out[i] = static_cast<std::uint8_t>(m.palette[index * 3u + i] * 255 / 63);
  };
  std::vector<std::uint8_t> rgb;
  if (VideoMode(m) == 0x13) {
    *width = 320, *height = 200;
    rgb.resize(320 * 200 * 3);
    for (std::uint32_t i = 0; i < 320u * 200u; ++i) {
      colour(m.cpu.Read8(kGraphicsSegment, static_cast<std::uint16_t>(i)), &rgb[i * 3]);
    }
    return rgb;
  }
  // Text: 8x16 cells, the character in the attribute's foreground colour on
  // its background (the blink bit is taken as background colour 8-15 is not).
  *width = kColumns * 8, *height = kRows * 16;
  rgb.resize(static_cast<std::size_t>(*width) * *height * 3);
  for (int y = 0; y < *height; ++y) {
    for (int x = 0; x < *width; ++x) {
      const std::uint16_t cell = m.cpu.Read16(kTextSegment, CellOffset(y / 16, x / 8));
      const std::uint8_t ch = Low(cell), attribute = High(cell);
      const bool ink = GlyphPixel(ch, x % 8, y % 16);
      colour(ink ? (attribute & 0x0F) : (attribute >> 4) & 0x07,
             &rgb[(static_cast<std::size_t>(y) * *width + x) * 3]);
    }
  }
  return rgb;
}

}  // namespace kestral::machine
