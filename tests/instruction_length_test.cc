// Pass 2 counts the bytes of every statement; pass 3 must write as many, or
// every label after it is misplaced. A statement followed by "E: DW OFFSET(E)"
// shows the length pass 2 counted as E's address; pass 3 stops when it reaches
// a label at another address than pass 2 gave it. The walks at the end take
// real programs (the end-to-end goldens, the examples, generated sources of
// 20,000 lines) through the passes line by line, with the steps the pass
// driver runs on each line, and compare the two counts for every statement.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/assembly_state.h"
#include "driver/passes.h"
#include "core/label_table.h"
#include "encoder/encode_instruction.h"
#include "labels/label_passes.h"
#include "labels/operand_rewrites.h"
#include "operands/operand_kinds.h"
#include "platform/failures.h"
#include "source/line_reader.h"
#include "test_support.h"

namespace kestral::testing {
namespace {

namespace fs = std::filesystem;

fs::path RepositoryFolder() { return fs::path(__FILE__).parent_path().parent_path(); }

// Runs `step`; true when it ended without stopping the run.
template <typename Step>
bool Completes(Step step) {
  try {
    step();
  } catch (const AssemblyError&) {
    return false;
  } catch (const RuntimeFailure&) {
    return false;
  }
  return true;
}

struct LengthCase {
  std::string_view statement;
  int length;
};

struct StopCase {
  std::string_view source;
  int pass;
  std::string_view message;
};

class InstructionLength : public AssemblerTest {
 protected:
  // For every statement of `source` that pass 2 counts and pass 3 encodes
  // without an error, expects as many bytes from pass 3 as pass 2 counted.
  // Returns the number of statements compared.
  int ComparePasses(const fs::path& source) {
    ResetAssemblyState();
    if (!OpenForPass(source, 1)) return 0;
    const bool labels_collected = Completes([this] {
      while (NextLine()) {
        if (!current.Fields.Label.empty()) DefineLabel();
      }
    });
    if (!labels_collected) return 0;
    state.LabelsCollected = true;

    // Pass 2 stops at its first error, as the driver does. It sizes also a
    // source without labels, which the driver leaves to pass 3.
    std::vector<int> counted;
    OpenForPass(source, 2);
    Completes([this, &counted] {
      while (NextLine()) {
        if (!current.Fields.Label.empty()) PlaceLabel();
        const LabelUse second = MarkLabelReference(current.Fields.SecondOperand);
        const LabelUse first = MarkLabelReference(current.Fields.FirstOperand);
        ClassifyOperands();
        const std::uint16_t before = state.LocationCounter;
        kestral::InstructionLength(first, second);
        counted.push_back(static_cast<std::uint16_t>(state.LocationCounter - before));
      }
    });

    OpenForPass(source, 3);
    int compared = 0;
    for (int length : counted) {
      current.OffsetOperands[0].clear();
      current.OffsetOperands[1].clear();
      const std::uint64_t before = state.BytesEmitted;
      const bool encoded = Completes([this] {
        NextLine();
        ResolveLabelReference(current.Fields.SecondOperand);
        ResolveLabelReference(current.Fields.FirstOperand);
        ClassifyOperands();
        ResolveAfterClassification();
        EncodeInstruction();
      });
      if (!encoded) break;
      EXPECT_EQ(static_cast<int>(state.BytesEmitted - before), length)
          << source.filename() << " line " << state.LineNumber << ": " << current.Fields.LineText;
      ++compared;
    }
    state.Source.Close();
    return compared;
  }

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
    ReadStatement();
    return true;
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

  // Writes a generated program of `lines` lines as G.asm in the current folder.
  static fs::path Generated(int lines, const std::string& variant) {
    const fs::path script = RepositoryFolder() / "bench" / "generate.py";
    const std::string command = "python3 '" + script.string() + "' " + std::to_string(lines) +
                                " G --variant " + variant + " > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    return fs::current_path() / "G.asm";
  }

  // The length pass 2 counted for `statement`, or -1 when the run failed.
  int LengthOf(std::string_view statement) {
    RunResult result = Assemble(std::string(statement) + "\nE: DW OFFSET(E)\n");
    if (result.exit_code != 0 || result.com.size() < 2) return -1;
    std::size_t n = result.com.size();
    int label = result.com[n - 2] | (result.com[n - 1] << 8);
    // Pass 3 wrote as many bytes before E as pass 2 counted.
    EXPECT_EQ(static_cast<int>(n - 2), label - 0x100);
    return label - 0x100;
  }

  template <std::size_t N>
  void ExpectStops(const StopCase (&rows)[N]) {
    for (const StopCase& row : rows) {
      SCOPED_TRACE(row.source);
      RunResult result = Assemble(row.source);
      EXPECT_EQ(ErrorMessageIn(result.console), row.message);
      EXPECT_EQ(result.console.find("Assembling: ") == std::string::npos ? 2 : 3, row.pass);
    }
  }
};

TEST_F(InstructionLength, ByForm) {
  constexpr LengthCase kRows[] = {
      {"MOV AL,5", 2},
      {"MOV AX,1234", 3},
      {"ADD AL,5", 2},
      {"ADD BL,5", 3},
      {"ADD AX,5", 3},
      {"ADD BX,5", 4},
      {"TEST AL,5", 3},
      {"TEST AX,5", 4},
      {"MOV AX,BX", 2},
      {"MOV AX,DS", 2},
      {"MOV DS,AX", 2},
      {"MOV DS,[BX+12]", 3},
      {"MOV AX,[BX]", 2},
      {"MOV AX,[BX+12]", 3},
      {"MOV AX,[BX+1234]", 4},
      {"MOV AX,WORD [1234]", 4},
      {"MOV AL,[BP]", 3},
      {"MOV BYTE [BX],5", 3},
      {"MOV WORD [BX+SI+12],1234", 5},
      {"ADD WORD [1234],5", 6},
      {"MOV [BX+12],DS", 3},
      {"MOV AX,E", 4},  // a data label is a direct address
      {"MOV SI,OFFSET(E)", 3},
      {"MOV AX,[BX+OFFSET(E)]", 4},  // an OFFSET( displacement always takes 16 bits
      {"LDS SI,[BX]", 2},
      {"LDS SI,[1234]", 4},
      {"LDS SI,[BX+12]", 3},
      {"INC AX", 1},
      {"INC AL", 2},
      {"INC BYTE [BX]", 2},
      {"DEC WORD [BX+1234]", 4},
      {"INC [BX],AL", 2},
      {"NOT AX", 2},
      {"NEG BYTE [BX+12]", 3},
      {"PUSH AX", 1},
      {"PUSH DS", 1},
      {"PUSH WORD [1234]", 4},
      {"PUSH [1234]", 4},
      {"PUSH [BX]", 4},
      {"POP [BX+SI+12]", 4},
      {"PUSH E", 4},
      {"RET", 1},
      {"RET 4", 3},
      {"INT 21", 2},
      {"AAM", 2},
      {"NOP", 1},
      {"ES:", 1},
      {"JZ 100", 2},
      {"CALL 100", 3},
      {"JMPF 0:100", 5},
      {"CALLF WORD [1234]", 4},
      {"CALLF E", 4},
      {"IN AL,60", 2},
      {"IN AL,DX", 1},
      {"OUT DX,AL", 1},
      {"OUT 60,AL", 2},
      {"SHL AX,1", 2},
      {"SHL BYTE [BX],1", 2},
      {"SHL WORD [BX+12],CL", 3},
      {"DB 1 2 3", 3},
      {"DW 1 2", 4},
      {"DB 'ABC' 0", 4},
      {"DS 5", 5},
      {"L:", 0},
      {"X EQU 5", 0},
      {"XCHG AX,BX", 1},
      {"XCHG BX,CX", 2},
      {"XCHG AL,[BX+12]", 3},
      {"XCHG [1234],SI", 4},
      {"XCHG E,AX", 4},
      {"LEA SI,[BX+SI+4]", 3},
      {"LEA DI,E", 4},
      {"LES DI,[1234]", 4},
      {"RETF", 1},
      {"RETF 4", 3},
      {"CALL AX", 2},
      {"JMP [BX]", 2},
      {"JMP WORD [BP]", 3},
      {"CALL WORD [BX+SI+4]", 3},
      {"JMP [BX+1234]", 4},
      {"JMP E", 4},  // through the word at E
      {"LOOPE 100", 2},
      {"REPNE", 1},
      {"SAL AX,1", 2},
      {"SAL WORD [BX+12],CL", 3},
  };
  for (const LengthCase& row : kRows) {
    SCOPED_TRACE(row.statement);
    EXPECT_EQ(LengthOf(row.statement), row.length);
  }
}

TEST_F(InstructionLength, RejectsWhatFitsNoForm) {
  constexpr StopCase kRows[] = {
      {"L: ADD AX,DS", 2, "Illigal combination"},
      {"L: MOV [BX],5", 2, "Illigal combination"},
      {"L: MOV AL,AX", 2, "Illigal combination"},
      {"L: INC [BX]", 2, "Illigal combination"},
      {"L: PUSH AL", 2, "Cannot push registerbytes"},  // as without a label, one pass later
      {"L: PUSH 5", 2, "Illigal combination"},
      {"L: MOV AX,[BX+SI+DI]", 2, "To many identifiers in adress"},
      {"L: MOV AX,[BX+Q]", 2, "Undefinied label: Q"},
      {"L: XCHG AX,DS", 2, "Illigal combination"},
      {"L: XCHG [BX],[SI]", 2, "Illigal combination"},
      {"L: JMP BYTE [BX]", 2, "A jump or call goes through a word, not a byte"},
      // Without a label nothing is sized; pass 3 finds no form.
      {"MOV AL,AX", 3, "Can't create code"},
      {"ADD AX,DS", 3, "Can't create code"},
      // Counted in pass 2, but with no form in pass 3.
      {"L: OUT AX,DX", 3, "Can't create code"},
      {"L: SHL [BX],1", 3, "Can't create code"},
  };
  ExpectStops(kRows);
}

TEST_F(InstructionLength, CountedBytesEndAtFFFF) {
  // 0100h + FF10h would pass FFFFh: pass 2 stops on that line, before any file
  // is written; FF00h bytes end exactly at FFFFh.
  RunResult result = Assemble("DS FF10\nE: DW OFFSET(E)\n");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.console.find("Locating labels: 1\nBytes past FFFF: a .COM program ends at "
                                "offset FFFF\n"),
            std::string::npos)
      << result.console;
  EXPECT_FALSE(result.com_written);
  result = Assemble("E: DS FEFE\nDW OFFSET(E)\n");
  ASSERT_EQ(result.exit_code, 0) << result.console;
  ASSERT_EQ(result.com.size(), 0xFF00u);
  EXPECT_EQ(result.com[0xFEFE], 0x00);
  EXPECT_EQ(result.com[0xFEFF], 0x01);
}

// Every form once, each on a line with its own label: pass 3 checks at every
// label that it reached the address pass 2 gave it.
TEST_F(InstructionLength, EveryFormAgreesWithPass3) {
  // clang-format off
  constexpr std::string_view kStatements[] = {
      // two-operand
      "ADD AL,CL", "MOV AX,BX", "SUB CH,BYTE [1234]", "CMP BH,[BX+1234]", "TEST CL,BYTE [BX]",
      "MOV AL,[BP]", "XOR SI,[DI+FF80]", "TEST SI,WORD [BX]", "MOV AX,[BX+SI]", "ADD AL,5",
      "ADD CL,5", "MOV AL,5", "TEST AL,0F", "CMP AX,1234", "SUB BX,1234", "MOV CX,1234",
      "TEST AX,0F", "MOV AX,CS", "ADC [BX+12],DL", "SBB [1234],BL", "AND WORD [BP],SP",
      "OR BYTE [SI],1", "SUB BYTE [1234],1", "MOV BYTE [BX+12],5", "TEST BYTE [BX],1",
      "ADD WORD [BX+SI+12],5", "CMP WORD [1234],5", "MOV WORD [BX+1234],1234",
      "TEST WORD [BP+DI],1", "MOV WORD [BX],DS", "MOV [1234],CS", "MOV DS,AX",
      "MOV ES,[BX]", "MOV DS,WORD [1234]", "MOV SS,[BP+2]", "MOV DS,BYTE [BX]",
      "MOV AX,COUNT", "MOV BUF,AL", "ADD COUNT,5", "MOV SI,OFFSET(BUF)",
      "MOV AL,[BX+OFFSET(BUF)]", "MOV WORD [OFFSET(COUNT)],1",
      // one-byte, AAD/AAM, IN/OUT
      "CLD", "REP", "MOVSB", "ES:", "AAM", "AAD", "IN AL,60", "IN AX,DX", "OUT 20,AX",
      "OUT DX,AL",
      // INC/DEC, LDS, the NOT..IDIV group
      "INC AX", "DEC BL", "INC BYTE [BX+12]", "DEC WORD [1234]", "INC [BX],AL",
      "LDS SI,[BX]", "LDS DI,[1234]", "LDS AX,[BP+12]", "LDS BX,FARPTR", "NOT AX", "NEG AL",
      "MUL BYTE [BX]", "IDIV WORD [BX+1234]", "NOT [BX],AX",
      // PUSH/POP
      "PUSH AX", "POP DI", "PUSH ES", "POP CS", "PUSH [BX]", "PUSH WORD [1234]",
      "POP [BP+12]", "PUSH BYTE [SI]", "PUSH COUNT", "POP BUF",
      // shifts
      "SHL AX,1", "SHR BL,CL", "SHL WORD [BX],01", "SAR BYTE [1234],CL", "RCL WORD [BX+12],1",
      // transfers
      "JMP HERE", "CALL THERE", "JMPF 1234:5678", "CALLF WORD [0200]", "JMPF FARPTR",
      "RET", "RET 4", "INT 21", "RETF", "RETF 4", "CALL AX", "JMP DI", "JMP [BX]",
      "JMP WORD [DI]", "CALL WORD [BX+SI+4]", "CALL [BP+1234]", "JMP COUNT", "CALL [1234]",
      // XCHG, LEA, LES
      "XCHG AX,BX", "XCHG SI,AX", "XCHG BX,CX", "XCHG AL,CL", "XCHG AX,[BX]",
      "XCHG [BX+12],DX", "XCHG BYTE [1234],AL", "XCHG AX,COUNT", "XCHG BUF,AH",
      "LEA SI,[BX+SI+4]", "LEA DX,BUF", "LEA DI,[BP]", "LES DI,[BP+12]", "LES BX,FARPTR",
      // the other names
      "REPE", "REPNE", "SAL AX,1", "SAL BYTE [BX+12],CL",
      // data
      "DB 1 2 3", "DW 'AB' ?", "DB 'A''B' 0D 0A", "DB", "DW", "DS 3", "DW OFFSET(HERE)",
      "DBE THREE.BIN", "DWE THREE.BIN",
      // short jumps, within reach of THERE
      "JZ THERE", "LOOP THERE", "JMPS THERE", "LOOPE THERE", "LOOPNE THERE",
  };
  // clang-format on

  WriteFile("THREE.BIN", "abc");
  std::string source = "HERE: NOP\nCOUNT DW 1\nBUF DB 2\nFARPTR DW 0 0\n";
  int line = 0;
  for (std::string_view statement : kStatements) {
    source.append("L").append(std::to_string(++line)).append(": ");
    source.append(statement).append("\n");
  }
  source += "THERE: NOP\nE: DW OFFSET(E)\n";
  RunResult result = Assemble(source);
  ASSERT_EQ(result.exit_code, 0) << ErrorMessageIn(result.console);
  std::size_t n = result.com.size();
  ASSERT_GT(n, 2u);
  EXPECT_EQ(0x100 + n - 2, static_cast<std::size_t>(result.com[n - 2] | result.com[n - 1] << 8));
  // And statement by statement.
  EXPECT_EQ(ComparePasses(fs::current_path() / "T.ASM"), line + 6);
}

std::vector<fs::path> ProgramsIn(const fs::path& folder) {
  std::vector<fs::path> programs;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".asm") programs.push_back(entry.path());
  }
  return programs;
}

TEST_F(InstructionLength, EqualsTheBytesOfPass3InEveryProgram) {
  std::vector<fs::path> programs = ProgramsIn(RepositoryFolder() / "tests" / "programs");
  for (const fs::path& example : ProgramsIn(RepositoryFolder() / "examples")) {
    programs.push_back(example);
  }
  ASSERT_GT(programs.size(), 20u);
  int compared = 0;
  for (const fs::path& program : programs) {
    EnterFolderFor(program);
    compared += ComparePasses(program);
  }
  EXPECT_GT(compared, 200);
}

TEST_F(InstructionLength, EqualsTheBytesOfPass3InAGeneratedProgram) {
  for (const std::string variant : {"mix", "chains"}) {
    SCOPED_TRACE(variant);
    fs::current_path(folder_);
    fs::create_directory(variant);
    fs::current_path(variant);
    WriteFile("INC.BIN", "KESTRAL-BENCH-16");  // the 16 bytes its DBE lines include
    const fs::path program = Generated(20000, variant);
    if (program.empty()) GTEST_SKIP() << "python3 cannot run bench/generate.py";
    EXPECT_EQ(ComparePasses(program), 20000);
  }
}

}  // namespace
}  // namespace kestral::testing
