// The tables are checked against the listed texts: the words and bytes as the
// instruction set is documented, read here from one string per table.
#include "core/tables.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace kestral {
namespace {

// Whitespace of any length separates words, so the lists below can be split over several literals.
std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// "WORD BYTEh" pairs as the tables are written in the documentation.
template <std::size_t N>
void ExpectRows(const WordByteRow (&rows)[N], const std::string& listed) {
  std::vector<std::string> words = Words(listed);
  // N comes from the table itself, so a row added or dropped on either side fails here, before the
  // loop could index past the words.
  ASSERT_EQ(words.size(), 2 * N);
  for (std::size_t i = 0; i < N; ++i) {
    SCOPED_TRACE(words[2 * i]);
    EXPECT_EQ(rows[i].Word, words[2 * i]);
    // The first two characters are the hex digits and the h is cut off: "A4h" gives 164.
    EXPECT_EQ(rows[i].Byte, std::stoi(words[2 * i + 1].substr(0, 2), nullptr, 16));
  }
}

// Rows are compared by index, so their order counts. A byte alone does not identify a row: REP,
// REPZ and REPE all carry F3h.
TEST(Tables, OneByteRowsInListedOrder) {
  ExpectRows(OneByteTable,
             "ES: 26h DAA 27h CS: 2Eh DAS 2Fh SS: 36h AAA 37h DS: 3Eh AAS 3Fh NOP 90h CBW 98h "
             "CWD 99h WAIT 9Bh PUSHF 9Ch POPF 9Dh SAHF 9Eh LAHF 9Fh MOVSB A4h MOVSW A5h "
             "CMPSB A6h CMPSW A7h STOSB AAh STOSW ABh LODSB ACh LODSW ADh SCASB AEh SCASW AFh "
             "INTO CEh IRET CFh XLAT D7h LOCK F0h REP F3h REPNZ F2h REPZ F3h HLT F4h CMC F5h "
             "CLC F8h STC F9h CLI FAh STI FBh CLD FCh STD FDh REPE F3h REPNE F2h");
}

TEST(Tables, ShortJumpRowsInListedOrder) {
  ExpectRows(ShortJumpTable,
             "JBE 76h JNA 76h JB 72h JC 72h JNAE 72h JO 70h JNO 71h JNB 73h JAE 73h JNC 73h "
             "JZ 74h JE 74h JNZ 75h JNE 75h JA 77h JNBE 77h JS 78h JNS 79h JPE 7Ah JP 7Ah "
             "JPO 7Bh JNP 7Bh JL 7Ch JNGE 7Ch JGE 7Dh JNL 7Dh JLE 7Eh JNG 7Eh JG 7Fh JNLE 7Fh "
             "LOOPNZ E0h LOOPZ E1h LOOP E2h JCXZ E3h JMPS EBh LOOPNE E0h LOOPE E1h");
}

TEST(Tables, GroupRows) {
  ExpectRows(AluTable,
             "ADD 00h OR 08h ADC 10h SBB 18h AND 20h SUB 28h XOR 30h CMP 38h TEST 84h MOV 88h");
  // These bytes and the shift bytes hold the operation number in bits 3 to 5, the reg field of a
  // ModRM byte: NEG is 3, and 3 * 8 is 18h.
  ExpectRows(UnaryGroupTable, "NOT 10h NEG 18h MUL 20h IMUL 28h DIV 30h IDIV 38h");
  ExpectRows(ShiftTable, "ROL 00h ROR 08h RCL 10h RCR 18h SHL 20h SHR 28h SAR 38h SAL 20h");
  ExpectRows(LoadPointerTable, "LDS C5h LES C4h LEA 8Dh");
}

TEST(Tables, MnemonicListHasTheListedWords) {
  std::string listed =
      "AAA, AAD, AAM, AAS, ADC, ADD, AND, CALL, CBW, CLC, CLD, CLI, CMC, CMP, CMPSB, CMPSW, "
      "CWD, DAA, DAS, DEC, DIV, ESC, HLT, IDIV, IMUL, IN, INC, INT, INTO, IRET, JA, JAE, JB, "
      "JBE, JC, JCXZ, JE, JG, JGE, JL, JLE, JMP, JNA, JNAE, JNB, JNBE, JNC, JNE, JNG, JNGE, "
      "JNL, JNLE, JNO, JNP, JNS, JNZ, JO, JP, JPE, JPO, JS, JZ, LAHF, LDS, LEA, LES, LOCK, "
      "LODSB, LODSW, LOOP, LOOPE, LOOPNE, LOOPNZ, LOOPZ, MOV, MOVSB, MOVSW, MUL, NEG, NOP, "
      "NOT, OR, OUT, POP, POPF, PUSH, PUSHF, RCL, RCR, REP, REPE, REPNE, REPNZ, REPZ, RET, "
      "ROL, ROR, SAHF, SAL, SAR, SBB, SCASB, SCASW, SHL, SHR, STC, STD, STI, STOSB, STOSW, "
      "SUB, TEST, WAIT, XCHG, XLAT, XOR, JMPS, JMPF, CALLF, DB, DW, DBE, DWE, DS, ES:, CS:, "
      "SS:, DS:, RETF";
  for (char& c : listed) {
    // Only commas go; the colon stays, because ES: and DS: are list words, the latter distinct
    // from DS.
    if (c == ',') c = ' ';
  }
  std::vector<std::string> words = Words(listed);
  ASSERT_EQ(words.size(), std::size(MnemonicList));
  // The listed words all differ, so equal counts plus a hit for each mean the table holds nothing
  // else. Its order is not checked.
  for (const std::string& word : words) {
    EXPECT_GE(FindWord(MnemonicList, word), 0) << word;
  }
}

// A register's number is its position, so a name inserted earlier shifts those after it. ES has
// index 8 in the stack list, not its processor segment number 0.
TEST(Tables, RegisterNumbersAreRowIndexes) {
  EXPECT_EQ(FindWord(ByteRegisterNames, "BH"), 7);
  EXPECT_EQ(FindWord(WordRegisterNames, "DI"), 7);
  EXPECT_EQ(FindWord(SegmentRegisterNames, "DS"), 3);
  EXPECT_EQ(FindWord(StackRegisterNames, "ES"), 8);
}

}  // namespace
}  // namespace kestral
