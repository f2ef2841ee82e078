// Pass 2 counts the bytes of every statement; pass 3 must write as many, or
// every label after it is misplaced. These tests walk real programs (the end-to-
// end goldens, the examples and a generated source of 20,000 lines) through
// the passes line by line, with the steps the pass driver runs on each line,
// and compare the two for every statement.
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "assembly_state.h"
#include "encoder/encode_instruction.h"
#include "encoder/sizing.h"
#include "labels/label_references.h"
#include "labels/label_table.h"
#include "operands/operand_kinds.h"
#include "platform/failures.h"
#include "source/line_reader.h"
#include "test_support.h"

namespace kestral::testing {
namespace {

namespace fs = std::filesystem;

fs::path RepositoryFolder() { return fs::path(__FILE__).parent_path().parent_path(); }

// The length a step gave, or the message it stopped with.
struct Outcome {
  int length = 0;
  std::string message;
  bool operator==(const Outcome&) const = default;
  friend void PrintTo(const Outcome& outcome, std::ostream* out) {
    *out << (outcome.message.empty() ? std::to_string(outcome.length) : outcome.message);
  }
};

template <typename Step>
Outcome OutcomeOf(Step step) {
  Outcome outcome;
  try {
    outcome.length = step();
  } catch (const AssemblyError& error) {
    outcome.message = error.message;
  } catch (const RuntimeFailure& failure) {
    outcome.message = "runtime error " + std::to_string(failure.number);
  }
  return outcome;
}

class FormLength : public AssemblerTest {
 protected:
  // Opens `source` afresh for a pass.
  bool OpenForPass(const fs::path& source, int pass) {
    state.Source.Close();
    state.Pass = pass;
    state.LineNumber = 0;
    state.LocationCounter = state.Origin;
    return state.Source.Open(source.string()) == 0;
  }

  // Reads the next line; false when the source is at its end.
  bool NextLine() {
    if (state.Source.AtEnd()) return false;
    ++state.LineNumber;
    ReadSourceLine();
    return true;
  }

  // Pass 1: the labels. False when the program stops there.
  bool CollectLabels(const fs::path& source) {
    if (!OpenForPass(source, 1)) return false;
    Outcome read = OutcomeOf([this] {
      while (NextLine()) {
        if (!state.Fields.Label.empty()) DefineLabel();
      }
      return 0;
    });
    state.LabelsCollected = true;
    return read.message.empty();
  }

  // Pass 2's steps before the length, on the line just read.
  static void MarkOperands() {
    if (!state.Fields.Label.empty()) PlaceLabel();
    MarkLabelReference(state.Fields.SecondOperand);
    MarkLabelReference(state.Fields.FirstOperand);
    ClassifyOperands();
  }

  // A folder of its own for `source`, with the program's include files.
  void EnterFolderFor(const fs::path& source) {
    const fs::path folder = fs::path(folder_) / source.stem();
    fs::create_directory(folder);
    fs::current_path(folder);
    fs::path companions = source;
    companions.replace_extension(".files");
    if (fs::is_directory(companions)) {
      fs::copy(companions, folder,
               fs::copy_options::recursive | fs::copy_options::copy_symlinks |
                   fs::copy_options::overwrite_existing);
    }
  }

  // Every line of `source`: the old sizing and the selected form give the same
  // length, or stop with the same message. Returns the statements compared.
  int CompareLengths(const fs::path& source) {
    ResetAssemblyState();
    if (!CollectLabels(source) || !OpenForPass(source, 2)) return 0;
    int compared = 0;
    while (true) {
      Outcome steps = OutcomeOf([this] {
        if (!NextLine()) return -1;
        MarkOperands();
        return 0;
      });
      if (steps.length < 0 || !steps.message.empty()) break;
      SCOPED_TRACE(std::string(state.Fields.LineText));
      Outcome old_length = OutcomeOf([] { return StatementLength(); });
      Outcome form_length = OutcomeOf([] { return kestral::FormLength(SelectForm()); });
      EXPECT_EQ(old_length, form_length) << source.filename() << " line " << state.LineNumber;
      state.LocationCounter = static_cast<std::uint16_t>(state.LocationCounter + old_length.length);
      ++compared;
    }
    state.Source.Close();
    return compared;
  }

  // Writes a generated program of `lines` lines into the scratch folder.
  static fs::path Generated(int lines, const std::string& variant) {
    const fs::path script = RepositoryFolder() / "bench" / "generate.py";
    const std::string command = "python3 '" + script.string() + "' " + std::to_string(lines) +
                                " G --variant " + variant + " > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    return fs::current_path() / "G.asm";
  }
};

std::vector<fs::path> ProgramsIn(const fs::path& folder) {
  std::vector<fs::path> programs;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".asm") programs.push_back(entry.path());
  }
  return programs;
}

TEST_F(FormLength, EqualsTheOldLengthInEveryProgram) {
  std::vector<fs::path> programs = ProgramsIn(RepositoryFolder() / "tests" / "programs");
  for (const fs::path& example : ProgramsIn(RepositoryFolder() / "examples")) {
    programs.push_back(example);
  }
  ASSERT_GT(programs.size(), 20u);
  int compared = 0;
  for (const fs::path& program : programs) {
    EnterFolderFor(program);
    compared += CompareLengths(program);
  }
  EXPECT_GT(compared, 200);
}

TEST_F(FormLength, EqualsTheOldLengthInAGeneratedProgram) {
  for (const std::string variant : {"mix", "chains"}) {
    SCOPED_TRACE(variant);
    fs::current_path(folder_);
    fs::create_directory(variant);
    fs::current_path(variant);
    WriteFile("INC.BIN", "KESTRAL-BENCH-16");  // the 16 bytes its DBE lines include
    const fs::path program = Generated(20000, variant);
    if (program.empty()) GTEST_SKIP() << "python3 cannot run bench/generate.py";
    EXPECT_EQ(CompareLengths(program), 20000);
  }
}

}  // namespace
}  // namespace kestral::testing
