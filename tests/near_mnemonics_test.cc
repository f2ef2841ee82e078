// The words that are nearly mnemonics, which warnings and hints name: one edit
// apart (a letter changed, added, dropped, or two neighbours swapped), and the
// instructions of the later processors.
#include "source/near_mnemonics.h"

#include <gtest/gtest.h>

namespace kestral {
namespace {

TEST(OneEditApart, ChangedAddedDroppedOrSwapped) {
  struct Case {
    const char* a;
    const char* b;
    bool apart;
  };
  constexpr Case kCases[] = {
      {"STOSBB", "STOSB", true}, {"STOSB", "STOSBB", true}, {"RETN", "RET", true},
      {"MVO", "MOV", true},      {"MOX", "MOV", true},      {"MV", "MOV", true},
      {"OMV", "MOV", true},      {"MOV", "MOV", false},     {"VOM", "MOV", false},
      {"MOVSBB", "MOVS", false}, {"INT", "IRET", false},    {"", "A", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    EXPECT_EQ(OneEditApart(c.a, c.b), c.apart);
  }
}

TEST(NearMnemonic, FirstMnemonicOneEditAway) {
  struct Case {
    const char* word;
    const char* near;
  };
  constexpr Case kCases[] = {
      {"STOSBB", "STOSB"}, {"RETN", "RET"}, {"MVO", "MOV"}, {"LODBS", "LODSB"},
      {"MOV", ""},   // a mnemonic itself
      {"JX", ""},    // too short to guess
      {"START", ""}, {"COUNT", ""},
      {"LOOP1", ""}, {"INC2", ""}, {"TEST1", ""},  // numbered labels
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(NearMnemonic(c.word), c.near);
  }
}

TEST(LaterProcessorOf, NamesTheProcessor) {
  EXPECT_EQ(LaterProcessorOf("PUSHA"), "80186");
  EXPECT_EQ(LaterProcessorOf("MOVZX"), "80386");
  EXPECT_EQ(LaterProcessorOf("CPUID"), "Pentium");
  EXPECT_EQ(LaterProcessorOf("PUSH"), "");
}

}  // namespace
}  // namespace kestral
