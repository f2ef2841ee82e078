// Items of DB and DW are separated by blanks or commas outside quotes and
// parentheses. A quoted string gives one unit per character, unless an
// operator other than "-" follows it at once ('A'+1, an expression; 'A'-1 has
// always been two items); "?" is a zero; an OFFSET(NAME) item is the label's
// address; anything else is a number, an equate or an expression.
#include "encoder/data_directives.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/assembly_state.h"
#include "core/errors.h"
#include "core/file_guard.h"
#include "core/tables.h"
#include "labels/offset_terms.h"
#include "labels/operand_rewrites.h"
#include "operands/hex_numbers.h"
#include "output/emit.h"
#include "platform/failures.h"
#include "platform/files.h"

namespace kestral {
namespace {

// Where the plain item at `at` ends: at the next blank or comma outside quotes
// and parentheses, or at the end.
std::size_t ItemEnd(std::string_view operand, std::size_t at) {
  int depth = 0;
  for (; at < operand.size(); ++at) {
    const char c = operand[at];
    if (c == '\'') {
      const std::size_t close = operand.find('\'', at + 1);
      if (close == std::string_view::npos) ReportError("Illigal end of line");
      at = close;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if ((c == ' ' || c == ',') && depth <= 0) {
      break;
    }
  }
  return at;
}

// Calls `character(code)` for each character of a string and `item(text)` for
// each plain item; an empty operand is one empty item, which is a zero.
template <typename OnCharacter, typename OnItem>
void ScanDataItems(std::string_view operand, OnCharacter character, OnItem item) {
  if (operand.empty()) {
    item(operand);
    return;
  }
  std::size_t at = 0;
  while (at < operand.size()) {
    if (operand[at] == ' ' || operand[at] == ',') {
      ++at;  // consecutive blanks give empty items, which yield nothing
      continue;
    }
    if (operand[at] == '\'') {
      std::size_t close = operand.find('\'', at + 1);
      if (close == std::string_view::npos) ReportError("Illigal end of line");
      const char next = close + 1 < operand.size() ? operand[close + 1] : ' ';
      if (next != '+' && next != '*' && next != '/') {
        for (std::size_t i = at + 1; i < close; ++i) {
          character(static_cast<unsigned char>(operand[i]));
        }
        at = close + 1;  // an item may follow the closing quote directly
        continue;
      }
    }
    const std::size_t end = ItemEnd(operand, at);
    item(operand.substr(at, end - at));
    at = end;
  }
}

// The items of DB and DW: after a comma, the second operand's text is more
// items, as if the comma were a blank: DB 'AB',0D,0A. An item may not be
// missing between two commas or after the last.
std::string_view ItemsText(std::string_view first) {
  const LineFields& f = current.Fields;
  if (!f.HasComma) return first;
  static std::string items;
  items.assign(first).append(",").append(f.SecondOperand);
  bool quoted = false;
  bool empty = true;  // no item since the last comma
  for (char c : items) {
    if (c == '\'') quoted = !quoted;
    if (!quoted && c == ',') {
      if (empty) ReportError("An item is missing before a comma: " + items);
      empty = true;
    } else if (c != ' ' && c != '\t') {
      empty = false;
    }
  }
  if (empty) ReportError("An item is missing after the last comma: " + items);
  return items;
}

// A DS count must be known in pass 2, where an OFFSET( term is a placeholder.
std::uint16_t ZeroByteCount(std::string_view operand) {
  bool uses_address = false;
  const std::uint16_t count = ParseHexValue(operand, &uses_address);
  if (uses_address) ReportError("DS count cannot be an OFFSET( term");
  return count;
}

std::uint16_t ItemValue(std::string_view item) {
  if (item == "?") return 0;
  if (BeginsWith(item, "OFFSET(") && OffsetTermReadsAsBefore(item)) return OffsetItemValue(item);
  return ParseHexValue(item);
}

// DS takes one count, and DBE and DWE one file name: the text after a comma
// would be lost. The line's split has found the comma, if there is one.
void RefuseComma() {
  const LineFields& f = current.Fields;
  if (!f.HasComma || f.Mnemonic == "DB" || f.Mnemonic == "DW") return;
  if (f.Mnemonic == "DBE" || f.Mnemonic == "DWE") {
    ReportError("A file name ends the statement: no comma after it");
  }
  ReportError("Items are separated by blanks, not commas");
}

// The file a DBE or DWE names: where it is named, else in the first folder of
// -I that holds it; the name itself when none does.
std::string IncludeFileName(std::string_view operand) {
  std::string name(operand);
  std::uint64_t size = 0;
  if (state.IncludeFolders.empty() || name.starts_with('/') ||
      platform::IncludeFileSize(name, &size) == 0) {
    return name;
  }
  for (const std::string& folder : state.IncludeFolders) {
    std::string found = folder.ends_with('/') ? folder + name : folder + '/' + name;
    if (platform::IncludeFileSize(found, &size) == 0) return found;
  }
  return name;
}

}  // namespace

void CheckIncludeFileName() {
  const std::string_view mnemonic = current.Fields.Mnemonic;
  if (current.Class == InstructionClass::DataDirective && (mnemonic == "DBE" || mnemonic == "DWE")) {
    const std::string name = IncludeFileName(current.Fields.FirstOperand);
    RegisterInput("include file", name);
    CheckNameForMakeRule(name);
  }
}

Form SelectDataDirective() {
  RefuseComma();
  const std::string_view mnemonic = current.Fields.Mnemonic;
  const Tail tail = mnemonic == "DB"   ? Tail::kDataBytes
                    : mnemonic == "DW" ? Tail::kDataWords
                    : mnemonic == "DS" ? Tail::kZeroBytes
                                       : Tail::kFileBytes;  // DBE, DWE
  return WithTail(Form{}, tail, Operand::kFirst);
}

std::uint16_t DataLength(Tail tail, std::string_view operand) {
  if (tail == Tail::kDataBytes || tail == Tail::kDataWords) {
    std::uint16_t units = 0;
    ScanDataItems(
        ItemsText(operand), [&](unsigned char) { ++units; },
        [&](std::string_view item) {
          if (BeginsWith(item, "OFFSET(")) CheckOffsetItem(item);
          ++units;
        });
    return static_cast<std::uint16_t>(tail == Tail::kDataWords ? 2 * units : units);
  }
  if (tail == Tail::kZeroBytes) return ZeroByteCount(operand);
  // DBE, DWE: the size of the file, in bytes
  const std::string name = IncludeFileName(operand);
  state.IncludeName = name;
  std::uint64_t size = 0;
  if (platform::IncludeFileSize(name, &size) != 0)
    ReportError(std::string(operand) + " does not exist");
  RegisterInput("include file", name);
  CheckNameForMakeRule(name);
  // No program has room for 64 KB of bytes: the origin is above 0000h.
  if (size > 0xFFFF) {
    ReportError("The include file " + name + " holds " + std::to_string(size) +
                " bytes and cannot fit in the 64 KB address space");
  }
  return static_cast<std::uint16_t>(size);
}

std::uint16_t ReadDataUnits(Tail tail, std::string_view operand) {
  if (tail == Tail::kZeroBytes) return ZeroByteCount(operand);
  std::vector<std::uint8_t>& units = state.DataUnits;
  const bool words = tail == Tail::kDataWords;
  auto keep = [&](std::uint16_t value) {
    units.push_back(static_cast<std::uint8_t>(value & 0xFF));
    if (words) units.push_back(static_cast<std::uint8_t>(value >> 8));
  };
  const std::size_t start = units.size();
  ScanDataItems(
      ItemsText(operand), [&keep](unsigned char code) { keep(code); },
      [&](std::string_view item) {
        if (words && BeginsWith(item, "OFFSET(")) {
          const LabelUse use = OffsetUse(item, OffsetTermClose(item));
          if (use.how != LabelUse::How::kNone) {
            state.DataLabels.push_back({static_cast<std::uint32_t>(units.size()), use.at,
                                        use.addend});
            keep(0);
            return;
          }
        }
        const std::uint16_t value = ItemValue(item);
        keep(words ? value : ByteToWrite(value, item));
      });
  return static_cast<std::uint16_t>((units.size() - start) / (words ? 2 : 1));
}

void EmitDataUnits(Tail tail, std::size_t at, std::uint16_t count) {
  if (tail == Tail::kZeroBytes) {
    for (std::uint16_t i = 0; i < count; ++i) EmitByte(0x00);
    return;
  }
  const std::uint8_t* units = state.DataUnits.data() + at;
  if (tail == Tail::kDataBytes) {
    for (std::uint16_t i = 0; i < count; ++i) EmitByte(units[i]);
    return;
  }
  // The labels among the words, in their order, from the first at or after `at`.
  const std::vector<DataLabel>& labels = state.DataLabels;
  auto label = std::lower_bound(labels.begin(), labels.end(), at,
                                [](const DataLabel& l, std::size_t unit) { return l.unit < unit; });
  for (std::uint16_t i = 0; i < count; ++i, at += 2) {
    if (label != labels.end() && label->unit == at) {
      const std::uint16_t address = state.Labels[static_cast<std::size_t>(label->label)].address;
      EmitWord(static_cast<std::uint16_t>(address + label->addend));
      ++label;
    } else {
      EmitWord(static_cast<std::uint16_t>(units[2 * i] | units[2 * i + 1] << 8));
    }
  }
}

void EmitData(Tail tail, std::string_view operand) {
  if (tail == Tail::kDataBytes) {
    ScanDataItems(
        ItemsText(operand), [](unsigned char code) { EmitByte(code); },
        [](std::string_view item) { EmitByte(ByteToWrite(ItemValue(item), item)); });
  } else if (tail == Tail::kDataWords) {
    ScanDataItems(
        ItemsText(operand), [](unsigned char code) { EmitWord(code); },
        [](std::string_view item) { EmitWord(ItemValue(item)); });
  } else if (tail == Tail::kZeroBytes) {
    for (std::uint16_t n = ZeroByteCount(operand); n > 0; --n) EmitByte(0x00);
  } else {
    // DBE and DWE both emit the file's bytes unchanged.
    const std::string name = IncludeFileName(operand);
    RegisterInput("include file", name);
    NoteIncludeFile(name);
    state.IncludeName = name;
    if (state.BeforeIncludeOpen != nullptr) state.BeforeIncludeOpen();
    std::uint64_t read = platform::ReadIncludeFile(
        name,
        [](const std::string& opened, platform::FileIdentity identity) {
          RegisterOpenInput("include file", opened, identity);
        },
        [](const unsigned char* bytes, std::size_t count) {
          for (std::size_t i = 0; i < count; ++i) EmitByte(bytes[i]);
        });
    // The first byte is read before the end is tested: an empty file fails the read.
    if (read == 0) throw RuntimeFailure{io_error::kDiskReadError, site::kIncludeRead};
  }
}

}  // namespace kestral
