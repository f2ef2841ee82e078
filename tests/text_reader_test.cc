// The source reader works on blocks of 256 KiB; these cases put line ends, a CR
// LF pair, the 1Ah mark and overlong lines on and around a block boundary and
// compare what it reads with a plain character-by-character split; after every
// line the reader keeps room that may be read.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "test_support.h"

namespace kestral {
namespace {

constexpr std::size_t kBlock = 1 << 18;
constexpr std::size_t kLimit = 255;

// Lines end at LF, CR LF or a lone CR; the text ends at its end or at 1Ah.
std::vector<std::string> ReferenceLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size() && text[at] != '\x1A') {
    std::string line;
    while (at < text.size() && text[at] != '\n' && text[at] != '\r' && text[at] != '\x1A') {
      line += text[at++];
    }
    if (at < text.size() && text[at] == '\r') {
      ++at;
      if (at < text.size() && text[at] == '\n') ++at;
    } else if (at < text.size() && text[at] == '\n') {
      ++at;
    }
    lines.push_back(line.substr(0, kLimit));
  }
  return lines;
}

// A text of short lines that fills up to `length` characters before `tail`.
std::string Filler(std::size_t length, const std::string& tail) {
  std::string text;
  while (text.size() + 40 < length) text += "        MOV AX,[BX+SI+12]   ; filler\n";
  text += std::string(length - text.size(), 'X');
  return text + tail;
}

struct ReaderCase {
  const char* what;
  std::string text;
};

using TextReaderTest = testing::AssemblerTest;

TEST_F(TextReaderTest, ReadsWhatACharacterSplitReads) {
  const ReaderCase cases[] = {
      {"empty file", ""},
      {"no line end at the end", "NOP\nRET"},
      {"LF, CR LF and lone CR", "A\nB\r\nC\rD\n\nE"},
      {"1Ah ends the text",
       "A\nB\x1A"
       "C\nD\n"},
      {"1Ah first",
       "\x1A"
       "A\n"},
      {"line end is the block's last byte", Filler(kBlock - 1, "\nNEXT\n")},
      {"CR last in the block, LF first in the next", Filler(kBlock - 1, "\r\nNEXT\n")},
      {"lone CR last in the block", Filler(kBlock - 1, "\rNEXT\r")},
      {"line across the boundary", Filler(kBlock - 10, std::string(30, 'Y') + "\nNEXT")},
      {"1Ah first in the next block", Filler(kBlock,
                                             "\x1A"
                                             "NEXT\n")},
      {"line longer than a block", "START\n" + std::string(kBlock + 5000, 'Z') + "\r\nEND\n"},
      {"line of three blocks", std::string(3 * kBlock + 7, 'Q') + "\nEND"},
      {"long line ending in CR at a boundary", std::string(2 * kBlock - 1, 'W') + "\r\nEND\n"},
  };
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("T.ASM", c.text);
    platform::TextReader reader;
    ASSERT_EQ(reader.Open("T.ASM"), 0);
    std::vector<std::string> lines;
    while (!reader.AtEnd()) {
      std::string_view line = reader.ReadLine(kLimit);
      // The bytes after a line may be read (the line split loads whole
      // blocks): the sanitizers' run would stop at one that is not there.
      volatile char last = 0;
      for (std::size_t i = 0; i < platform::TextReader::kLinePadding; ++i) {
        last = line.data()[line.size() + i];
      }
      (void)last;
      lines.emplace_back(line);
    }
    std::vector<std::string> expected = ReferenceLines(c.text);
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      ASSERT_EQ(lines[i], expected[i]) << "line " << i + 1;
    }
  }
}

TEST_F(TextReaderTest, ReopenForgetsTheLastLineEnd) {
  WriteFile("T.ASM", "A\r");
  platform::TextReader reader;
  ASSERT_EQ(reader.Open("T.ASM"), 0);
  EXPECT_EQ(reader.ReadLine(kLimit), "A");
  // The CR ended the last line of the old file; the LF begins the new one.
  WriteFile("T.ASM", "\nB");
  ASSERT_EQ(reader.Open("T.ASM"), 0);
  EXPECT_EQ(reader.ReadLine(kLimit), "");
  EXPECT_EQ(reader.ReadLine(kLimit), "B");
  EXPECT_TRUE(reader.AtEnd());
}

}  // namespace
}  // namespace kestral
