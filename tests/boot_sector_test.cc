// The boot-sector target end to end on real image files in the scratch folder:
// where the code lands, which bytes change, the sector limits, the runs that
// must leave the image alone, and the four attempts through the sector seam.
// Every image is filled with a pattern in which neighbouring bytes differ, so
// a stray write anywhere shows as a difference.
#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/assembly_state.h"
#include "platform/disk.h"
#include "test_support.h"

namespace kestral::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A formatted floppy opens with EB, the jump displacement, 90.
Bytes PatternImage(std::size_t size, std::uint8_t displacement = 0x3C) {
  Bytes image(size);
  for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<std::uint8_t>(i * 37 + 11);
  if (size >= 3) {
    image[0] = 0xEB;
    image[1] = displacement;
    image[2] = 0x90;
  }
  return image;
}

Bytes FromHex(std::string_view hex) {
  Bytes bytes;
  for (std::size_t i = 0; i < hex.size(); i += 3) {
    bytes.push_back(
        static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

Bytes Patched(Bytes image, std::size_t offset, std::string_view hex) {
  for (std::uint8_t b : FromHex(hex)) image[offset++] = b;
  return image;
}

// The lines of a console transcript after the title.
std::vector<std::string> LinesAfterTitle(const std::string& console) {
  std::vector<std::string> lines;
  std::size_t start = console.find('\n');
  while (start != std::string::npos && start + 1 < console.size()) {
    std::size_t end = console.find('\n', start + 1);
    lines.push_back(console.substr(start + 1, end - start - 1));
    start = end;
  }
  return lines;
}

class BootSectorTest : public AssemblerTest {
 protected:
  void TearDown() override {
    // Back to the real drives at the next reset.
    state.ReadSector = nullptr;
    state.WriteSector = nullptr;
    AssemblerTest::TearDown();
  }

  void WriteImage(const std::string& name, const Bytes& bytes) {
    WriteFile(name, std::string(bytes.begin(), bytes.end()));
  }

  Bytes ReadImage(const std::string& name) const {
    std::string text = ReadFile(name);
    return Bytes(text.begin(), text.end());
  }

  // Compares whole images and names the first offset that differs.
  void ExpectImage(const std::string& name, const Bytes& expected) const {
    Bytes actual = ReadImage(name);
    ASSERT_EQ(actual.size(), expected.size()) << name << " changed its size";
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (actual[i] != expected[i]) {
        ADD_FAILURE() << name << " differs first at offset " << std::hex << i << ": "
                      << int{actual[i]} << " instead of " << int{expected[i]};
        return;
      }
    }
  }
};

// A drive that fails a given number of attempts before it works.
struct FlakyDrive {
  int failures = 0;
  int calls = 0;
  std::uint8_t drive = 0xFF;
};
FlakyDrive flaky;

bool FlakyRead(std::uint8_t drive, std::uint8_t* sector) {
  ++flaky.calls;
  flaky.drive = drive;
  if (flaky.calls <= flaky.failures) {
    sector[1] = 0xEE;  // what a failed attempt leaves must not count
    return false;
  }
  return platform::ReadSector(drive, sector);
}

bool FlakyWrite(std::uint8_t drive, std::uint8_t* sector) {
  ++flaky.calls;
  flaky.drive = drive;
  if (flaky.calls <= flaky.failures) return false;
  return platform::WriteSector(drive, sector);
}

TEST_F(BootSectorTest, OriginIsTheJumpTargetAndTheListingShowsIt) {
  struct Case {
    std::uint8_t displacement;
    std::size_t origin;
    std::string_view listing;
  };
  constexpr Case kCases[] = {
      {0x3C, 0x3E, "003E 90            NOP\n"},
      {0xFF, 0x101, "0101 90            NOP\n"},
      {0x00, 0x02, "0002 90            NOP\n"},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.origin);
    const Bytes image = PatternImage(1024, row.displacement);
    WriteImage("a.img", image);
    RunResult result = Assemble("NOP", "PB:A");
    EXPECT_EQ(result.exit_code, 0) << result.console;
    EXPECT_EQ(result.listing, row.listing);
    EXPECT_FALSE(result.com_written);
    ExpectImage("a.img", Patched(image, row.origin, "90"));
  }
}

TEST_F(BootSectorTest, DriveBChangesExactlyTheAssembledBytes) {
  const Bytes a = PatternImage(1024);
  const Bytes b = PatternImage(2048);
  WriteImage("a.img", a);
  WriteImage("b.img", b);
  RunResult result = Assemble("MOV AX,1234\nMOV BX,5678\nINT 21\nNOP\nNOP\n", "B:B");
  EXPECT_EQ(result.exit_code, 0) << result.console;
  EXPECT_NE(result.console.find("\nDone!\n"), std::string::npos);
  ExpectImage("b.img", Patched(b, 0x3E, "B8 34 12 BB 78 56 CD 21 90 90"));
  ExpectImage("a.img", a);
  EXPECT_FALSE(result.com_written);
  EXPECT_FALSE(FileExists("prn"));
}

TEST_F(BootSectorTest, ErrorInPassThreeLeavesTheImageAsItWas) {
  struct Case {
    std::string_view source;
    std::string_view message;
  };
  constexpr Case kCases[] = {
      // Bytes already placed in the sector before the error are not written.
      {"MOV AX,1234\nDS 1BE\nDW 5678", "Too many bytes for boot sector"},
      {"JZ THERE\nDS 90\nTHERE: NOP", "JUMP to far"},
      {"NOP\nMOV AL,BX", "Can't create code"},
  };
  const Bytes image = PatternImage(1024);
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.source);
    WriteImage("a.img", image);
    flaky = FlakyDrive{};
    state.WriteSector = FlakyWrite;
    RunResult result = Assemble(row.source, "B:A");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(ErrorMessageIn(result.console), row.message);
    EXPECT_NE(result.console.find("Assembling: "), std::string::npos) << result.console;
    EXPECT_EQ(flaky.calls, 0) << "the sector was written";
    EXPECT_FALSE(result.com_written);
    ExpectImage("a.img", image);
  }
}

TEST_F(BootSectorTest, UnreadableImageStopsBeforeTheSource) {
  struct Case {
    std::string_view what;
    int image_size;  // -1: no image; -2: a folder of that name
    bool source_exists;
  };
  constexpr Case kCases[] = {
      {"no image", -1, true},    {"no image and no source", -1, false},
      {"a folder", -2, true},    {"empty image", 0, true},
      {"511 bytes", 511, false},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove_all("a.img");
    std::filesystem::remove("T.ASM");
    if (row.image_size == -2) std::filesystem::create_directory("a.img");
    if (row.image_size >= 0) WriteImage("a.img", PatternImage(row.image_size));
    if (row.source_exists) WriteFile("T.ASM", "NOP\n");
    RunResult result = Run({"T.ASM", "B:A"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(LinesAfterTitle(result.console),
              (std::vector<std::string>{"", "Cannot read boot sector",
                                        "Assembling NOT completed succesfully."}));
    EXPECT_FALSE(FileExists("T.COM"));
    if (row.image_size == -1) {
      EXPECT_FALSE(FileExists("a.img"));
    } else if (row.image_size >= 0) {
      ExpectImage("a.img", PatternImage(row.image_size));
    }
  }
}

TEST_F(BootSectorTest, BytesGoUpTo511AndWordsStartUpTo510) {
  // From the origin 3Eh, "DS n" fills 3Eh to 3Eh+n-1 with zeros first.
  struct Case {
    std::string_view source;
    std::size_t zeros;     // bytes of DS from the origin on
    std::string_view hex;  // the bytes that follow them, or empty on an error
    std::string_view message;
  };
  constexpr Case kCases[] = {
      {"DS 1C1\nNOP", 0x1C1, "90", ""},
      {"DS 1C2\nNOP", 0, "", "Too many bytes for boot sector"},
      {"DS 1C1\nDB 5", 0x1C1, "05", ""},
      {"DS 1C0\nDW 1234", 0x1C0, "34 12", ""},
      {"DS 1C1\nDW 1234", 0, "", "Too many bytes for boot sector"},
      {"DS 1BF\nMOV AX,1234", 0x1BF, "B8 34 12", ""},
      {"DS 1C0\nMOV AX,1234", 0, "", "Too many bytes for boot sector"},
      // The last two bytes are not kept free: the signature can be overwritten.
      {"DS 1C0\nNOP\nNOP", 0x1C0, "90 90", ""},
      // After a "-" line nothing is stored, but a word beyond the sector still stops.
      {"NOP\n-\nDS 5C1\nNOP", 0, "90", ""},
      {"NOP\n-\nDS 5C1\nDW 1", 0, "", "Too many bytes for boot sector"},
      {"NOP\n-\nDS 1BF\nDW 1", 0, "90", ""},  // a word at 510
      {"NOP\n-\nDS 1C0\nDW 1", 0, "", "Too many bytes for boot sector"},  // a word at 511
  };
  const Bytes image = PatternImage(512);
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.source);
    WriteImage("a.img", image);
    RunResult result = Assemble(row.source, "B:A");
    if (!row.message.empty()) {
      EXPECT_EQ(result.exit_code, 1);
      EXPECT_EQ(ErrorMessageIn(result.console), row.message);
      ExpectImage("a.img", image);
      continue;
    }
    EXPECT_EQ(result.exit_code, 0) << result.console;
    Bytes expected = image;
    std::fill_n(expected.begin() + 0x3E, row.zeros, 0);
    ExpectImage("a.img", Patched(expected, 0x3E + row.zeros, row.hex));
  }
}

struct RetryCase {
  int failures;
  int attempts;
  bool works;
};
constexpr RetryCase kRetryCases[] = {
    {0, 1, true}, {1, 2, true}, {3, 4, true}, {4, 4, false}, {100, 4, false},
};

TEST_F(BootSectorTest, ReadIsAttemptedUpToFourTimes) {
  const Bytes image = PatternImage(1024);
  for (const RetryCase& row : kRetryCases) {
    SCOPED_TRACE(row.failures);
    flaky = FlakyDrive{row.failures};
    state.ReadSector = FlakyRead;
    WriteImage("b.img", image);
    RunResult result = Assemble("NOP", "B:B");
    EXPECT_EQ(flaky.calls, row.attempts);
    EXPECT_EQ(flaky.drive, 1);
    if (row.works) {
      EXPECT_EQ(result.exit_code, 0) << result.console;
      ExpectImage("b.img", Patched(image, 0x3E, "90"));
    } else {
      EXPECT_EQ(result.exit_code, 1);
      EXPECT_EQ(LinesAfterTitle(result.console),
                (std::vector<std::string>{"", "Cannot read boot sector",
                                          "Assembling NOT completed succesfully."}));
      ExpectImage("b.img", image);
    }
  }
}

TEST_F(BootSectorTest, WriteIsAttemptedUpToFourTimes) {
  const Bytes image = PatternImage(1024);
  for (const RetryCase& row : kRetryCases) {
    SCOPED_TRACE(row.failures);
    flaky = FlakyDrive{row.failures};
    state.WriteSector = FlakyWrite;
    WriteImage("a.img", image);
    RunResult result = Assemble("MOV AX,1234\nnop ; the last line", "B:A");
    EXPECT_EQ(flaky.calls, row.attempts);
    EXPECT_EQ(flaky.drive, 0);
    if (row.works) {
      EXPECT_EQ(result.exit_code, 0) << result.console;
      ExpectImage("a.img", Patched(image, 0x3E, "B8 34 12 90"));
    } else {
      // The report names the last line of pass 3, as it stood when it was read.
      EXPECT_EQ(result.exit_code, 1);
      std::vector<std::string> lines = LinesAfterTitle(result.console);
      ASSERT_GE(lines.size(), 4u);
      EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
                (std::vector<std::string>{"Cannot write boot sector", "Error in line 2:", "NOP ",
                                          "Assembling NOT completed succesfully."}));
      ExpectImage("a.img", image);
    }
  }
}

// The write comes after the last line: when that line holds only a comment,
// the line shown in the report is empty.
TEST_F(BootSectorTest, WriteFailureAfterACommentLineShowsAnEmptyLine) {
  flaky = FlakyDrive{100};
  state.WriteSector = FlakyWrite;
  const Bytes image = PatternImage(1024);
  WriteImage("a.img", image);
  RunResult result = Assemble(" NOP\n; end", "B:A");
  EXPECT_EQ(result.exit_code, 1);
  std::vector<std::string> lines = LinesAfterTitle(result.console);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
            (std::vector<std::string>{"Cannot write boot sector", "Error in line 2:", "",
                                      "Assembling NOT completed succesfully."}));
  ExpectImage("a.img", image);
}

// Only a sector that opens with a short jump (EBh) has a place for the code:
// any other first byte is refused before pass 1, the image unchanged.
TEST_F(BootSectorTest, SectorWithoutAShortJumpIsRefused) {
  constexpr std::uint8_t kFirstBytes[] = {0x00, 0xE9, 0x90, 0xFF};
  for (std::uint8_t first : kFirstBytes) {
    SCOPED_TRACE(int{first});
    Bytes image = PatternImage(1024);
    image[0] = first;
    WriteImage("b.img", image);
    RunResult result = Assemble(" NOP\n", "B:B");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(LinesAfterTitle(result.console),
              (std::vector<std::string>{
                  "",
                  "The boot sector of b.img does not begin with a short jump (EB): format the "
                  "image first",
                  "Assembling NOT completed succesfully."}));
    EXPECT_EQ(result.console.find("Searching"), std::string::npos);
    ExpectImage("b.img", image);
  }
}

TEST_F(BootSectorTest, SectorSeamSurvivesAReset) {
  state.ReadSector = FlakyRead;
  state.WriteSector = FlakyWrite;
  ResetAssemblyState();
  EXPECT_EQ(state.ReadSector, FlakyRead);
  EXPECT_EQ(state.WriteSector, FlakyWrite);
}

TEST_F(BootSectorTest, SectorOperationsTouchOnlyTheFirst512Bytes) {
  struct Case {
    std::size_t size;
    bool readable;
  };
  constexpr Case kCases[] = {{511, false}, {512, true}, {513, true}, {2048, true}};
  Bytes sector(platform::kSectorSize, 0x5A);
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.size);
    const Bytes image = PatternImage(row.size);
    WriteImage("a.img", image);
    Bytes read(platform::kSectorSize);
    ASSERT_EQ(platform::ReadSector(0, read.data()), row.readable);
    if (!row.readable) continue;
    EXPECT_TRUE(std::equal(read.begin(), read.end(), image.begin()));
    ASSERT_TRUE(platform::WriteSector(0, sector.data()));
    Bytes expected = image;
    std::copy(sector.begin(), sector.end(), expected.begin());
    ExpectImage("a.img", expected);
  }
}

TEST_F(BootSectorTest, WriteNeverCreatesAnImage) {
  Bytes sector(platform::kSectorSize, 0x5A);
  EXPECT_FALSE(platform::WriteSector(1, sector.data()));
  EXPECT_FALSE(FileExists("b.img"));
}

#ifndef _WIN32
TEST_F(BootSectorTest, ImageMayBeALinkToAFileElsewhere) {
  std::filesystem::create_directory("disks");
  const Bytes image = PatternImage(1024);
  WriteImage("disks/floppy.img", image);
  std::filesystem::create_symlink("disks/floppy.img", "a.img");
  RunResult result = Assemble("NOP", "B:A");
  EXPECT_EQ(result.exit_code, 0) << result.console;
  EXPECT_TRUE(std::filesystem::is_symlink("a.img"));
  ExpectImage("disks/floppy.img", Patched(image, 0x3E, "90"));
}
#endif

}  // namespace
}  // namespace kestral::testing
