// ASCII 20h-7Eh is a font of five by seven dots of this program's own, each dot
// one pixel wide and two high, from pixel (1, 1) of the cell. The line and
// block characters of code page 437 (B0h-DFh) are drawn from what they join:
// a single line through the middle of the cell or a double line, towards each
// side. Any other character shows as a small frame.
#include "machine/font.h"

#include <algorithm>
#include <string_view>

namespace kestral::machine {
namespace {

// Seven rows a character, as two hexadecimal digits each: bit 4 the left dot.
// clang-format off
constexpr std::string_view kDots[] = {
    "00000000000000", "04040404040004", "0A0A0000000000", "0A0A1F0A1F0A0A",  // space ! " #
    "040F140E051E04", "18190204081303", "0C12140815120D", "04040000000000",  // $ % & '
    "02040808080402", "08040202020408", "0004150E150400", "0004041F040400",  // ( ) * +
    "00000000040408", "0000001F000000", "00000000000004", "01010204081010",  // , - . /
    "0E11131519110E", "040C040404040E", "0E11010204081F", "1F02040201110E",  // 0 1 2 3
    "02060A121F0202", "1F101E0101110E", "0608101E11110E", "1F010204080808",  // 4 5 6 7
    "0E11110E11110E", "0E11110F01020C", "00000400000400", "00000400040408",  // 8 9 : ;
    "02040810080402", "00001F001F0000", "08040201020408", "0E110102040004",  // < = > ?
    "0E11171517100E", "0E11111F111111", "1E11111E11111E", "0E11101010110E",  // @ A B C
    "1E11111111111E", "1F10101E10101F", "1F10101E101010", "0E11101711110F",  // D E F G
    "1111111F111111", "0E04040404040E", "0702020202120C", "11121418141211",  // H I J K
    "1010101010101F", "111B1515111111", "11111915131111", "0E11111111110E",  // L M N O
    "1E11111E101010", "0E11111115120D", "1E11111E141211", "0F10100E01011E",  // P Q R S
    "1F040404040404", "1111111111110E", "11111111110A04", "1111111515150A",  // T U V W
    "11110A040A1111", "11110A04040404", "1F01020408101F", "0E08080808080E",  // X Y Z [
    "10100804020101", "0E02020202020E", "040A1100000000", "0000000000001F",  // \ ] ^ _
    "08040000000000", "00000E010F110F", "1010161911111E", "00000E1010110E",  // ` a b c
    "01010D1311110F", "00000E111F100E", "0609081C080808", "000F11110F010E",  // d e f g
    "10101619111111", "04000C0404040E", "0200060202120C", "10101214181412",  // h i j k
    "0C04040404040E", "00001A15151111", "00001619111111", "00000E1111110E",  // l m n o
    "00001E111E1010", "00000D130F0101", "00001619101010", "00000E100E011E",  // p q r s
    "08081C08080906", "0000111111130D", "00001111110A04", "0000111115150A",  // t u v w
    "0000110A040A11", "000011110F010E", "00001F0204081F", "02040408040402",  // x y z {
    "04040404040404", "08040402040408", "00000815020000",                   // | } ~
};
// clang-format on
static_assert(sizeof kDots / sizeof kDots[0] == 0x7F - 0x20);

// What B3h-DAh join, up, down, left and right: 0 nothing, 1 a single line, 2 a double.
// clang-format off
constexpr std::string_view kLines =
    "1100" "1110" "1120" "2210" "0210" "0120" "2220" "2200" "0220" "2020"  // B3-BC
    "2010" "1020" "0110" "1001" "1011" "0111" "1101" "0011" "1111" "1102"  // BD-C6
    "2201" "2002" "0202" "2022" "0222" "2202" "0022" "2222" "1022" "2011"  // C7-D0
    "0122" "0211" "2001" "1002" "0102" "0201" "2211" "1122" "1010" "0101";  // D1-DA
// clang-format on
static_assert(kLines.size() == 4 * (0xDA - 0xB3 + 1));

int Digit(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

// A line towards one side: `weight` 1 through the middle, 2 on both sides of it.
bool OnLine(int weight, int across) {
  return (weight == 1 && across == 0) || (weight == 2 && (across == -2 || across == 1));
}

bool LinePixel(std::uint8_t ch, int x, int y) {
  const std::string_view joins = kLines.substr((ch - 0xB3) * 4u, 4);
  const int dx = x - 4, dy = y - 8;  // from the middle of the cell
  const int up = joins[0] - '0', down = joins[1] - '0', left = joins[2] - '0',
            right = joins[3] - '0';
  const int vertical = dy < 0 ? up : dy > 0 ? down : std::max(up, down);
  const int horizontal = dx < 0 ? left : dx > 0 ? right : std::max(left, right);
  return OnLine(vertical, dx) || OnLine(horizontal, dy);
}

}  // namespace

bool GlyphPixel(std::uint8_t ch, int x, int y) {
  if (ch >= 0x21 && ch < 0x7F) {
    const int column = x - 1, row = (y - 1) / 2;
    if (column < 0 || column > 4 || y < 1 || row > 6) return false;
    const std::string_view rows = kDots[ch - 0x20];
    std::size_t at = 0;
    int value = 0;
    for (int r = 0; r <= row; ++r, at += 2) value = Digit(rows[at]) * 16 + Digit(rows[at + 1]);
    return (value >> (4 - column) & 1) != 0;
  }
  switch (ch) {
    case 0x00:
    case 0x20:
    case 0xFF:
      return false;
    case 0xB0:
      return (x + y) % 4 == 0;
    case 0xB1:
      return (x + y) % 2 == 0;
    case 0xB2:
      return (x + y) % 4 != 0;
    case 0xDB:
      return true;
    case 0xDC:
      return y >= 8;
    case 0xDD:
      return x < 4;
    case 0xDE:
      return x >= 4;
    case 0xDF:
      return y < 8;
    default:
      break;
  }
  if (ch >= 0xB3 && ch <= 0xDA) return LinePixel(ch, x, y);
  return (x == 1 || x == 6) ? y >= 3 && y <= 12 : (y == 3 || y == 12) && x >= 1 && x <= 6;
}

}  // namespace kestral::machine
