// A short list of the later processors' instructions that 8086 programmers
// meet most, and a plain search of the mnemonic list: both are asked only for
// a line that is already odd (a lone word, an error), never on the hot path.
#include "source/near_mnemonics.h"

#include <iterator>
#include <string>
#include <utility>

#include "core/assembly_state.h"
#include "core/tables.h"
#include "core/warnings.h"

namespace kestral {
namespace {

struct LaterRow {
  std::string_view Word;
  std::string_view Processor;
};

// clang-format off
constexpr LaterRow kLaterList[] = {
    {"PUSHA",  "80186"}, {"POPA",   "80186"}, {"ENTER",  "80186"}, {"LEAVE",  "80186"},
    {"BOUND",  "80186"}, {"INSB",   "80186"}, {"INSW",   "80186"}, {"OUTSB",  "80186"},
    {"OUTSW",  "80186"}, {"ARPL",   "80286"}, {"CLTS",   "80286"}, {"LGDT",   "80286"},
    {"LIDT",   "80286"}, {"LMSW",   "80286"}, {"SMSW",   "80286"}, {"PUSHAD", "80386"},
    {"POPAD",  "80386"}, {"PUSHFD", "80386"}, {"POPFD",  "80386"}, {"CWDE",   "80386"},
    {"CDQ",    "80386"}, {"MOVSX",  "80386"}, {"MOVZX",  "80386"}, {"MOVSD",  "80386"},
    {"STOSD",  "80386"}, {"LODSD",  "80386"}, {"SCASD",  "80386"}, {"CMPSD",  "80386"},
    {"IRETD",  "80386"}, {"JECXZ",  "80386"}, {"SHLD",   "80386"}, {"SHRD",   "80386"},
    {"LSS",    "80386"}, {"LFS",    "80386"}, {"LGS",    "80386"}, {"BSWAP",  "80486"},
    {"XADD",   "80486"}, {"CMPXCHG", "80486"}, {"INVD",  "80486"}, {"WBINVD", "80486"},
    {"CPUID",  "Pentium"}, {"RDTSC", "Pentium"}, {"RDMSR", "Pentium"}, {"WRMSR", "Pentium"},
    {"UD2",    "Pentium Pro"}, {"SYSENTER", "Pentium Pro"}, {"SYSCALL", "x86-64"},
};
// clang-format on
static_assert(std::size(kLaterList) == 47);

}  // namespace

bool OneEditApart(std::string_view a, std::string_view b) {
  if (a.size() < b.size()) std::swap(a, b);
  if (a.size() - b.size() > 1) return false;
  std::size_t at = 0;
  while (at < b.size() && a[at] == b[at]) ++at;
  if (at == b.size()) return a.size() != b.size();  // one letter added at the end
  if (a.size() != b.size()) return a.substr(at + 1) == b.substr(at);
  if (a.substr(at + 1) == b.substr(at + 1)) return true;  // one letter changed
  return at + 1 < a.size() && a[at] == b[at + 1] && a[at + 1] == b[at] &&
         a.substr(at + 2) == b.substr(at + 2);  // MVO for MOV
}

std::string_view NearMnemonic(std::string_view word) {
  if (word.size() < 3 || FindWord(MnemonicList, word) >= 0) return {};
  // No mnemonic holds a digit: a numbered word (LOOP1, INC2) is a label.
  if (word.find_first_of("0123456789") != std::string_view::npos) return {};
  for (std::string_view mnemonic : MnemonicList) {
    if (OneEditApart(word, mnemonic)) return mnemonic;
  }
  return {};
}

std::string_view LaterProcessorOf(std::string_view word) {
  for (const LaterRow& row : kLaterList) {
    if (row.Word == word) return row.Processor;
  }
  return {};
}

void WarnAboutLoneWord() {
  const std::string_view word = current.Fields.Label;
  // The label is a view into the line: a colon after it says a label was meant.
  if (word.data()[word.size()] == ':') return;
  const std::string lone = std::string(word) + " alone on a line is a label: ";
  if (const std::string_view later = LaterProcessorOf(word); !later.empty()) {
    Warn(lone + "it is an instruction of the " + std::string(later) + ", not of the 8086");
  } else if (const std::string_view near = NearMnemonic(word); !near.empty()) {
    Warn(lone + "did you mean " + std::string(near) + "?");
  }
}

}  // namespace kestral
