// The kind of a label comes from the mnemonic of its line: DB, DBE and DS give
// byte data, DW and DWE word data, EQU an equate with the first operand as its
// text, anything else a code label.
#include "labels/label_passes.h"

#include <string>

#include "core/assembly_state.h"
#include "core/errors.h"
#include "core/tables.h"
#include "output/code_target.h"
#include "source/line_reader.h"

namespace kestral {
namespace {

// A label is a name an operand can use. An operand that names a register
// means the register, so a label ES would capture every ES of the source, and
// a bracket, a quote, "+", ",", "(" or ")" ends or splits an operand's name:
// `[0200]` alone on a line would be a label no operand reaches as it was meant.
// A lone "-" (the line "- ") stays a label, which JMPS - reaches.
void RefuseLabelName(std::string_view label) {
  if (FindWord(ByteRegisterNames, label) >= 0 || FindWord(WordRegisterNames, label) >= 0 ||
      FindWord(SegmentRegisterNames, label) >= 0) {
    ReportError("Label " + std::string(label) + " is the name of a register");
  }
  const std::size_t bad = label.find_first_of("[]'\"+,()");
  if (bad != std::string_view::npos) {
    ReportError("Label " + std::string(label) +
                " cannot be named in an operand: it holds the character " + label[bad]);
  }
}

}  // namespace

LabelEntry* FindLabel(std::string_view name) { return state.Labels.Lookup(name); }

LabelEntry* FindLineLabel() { return state.Labels.LookUpLineLabel(current.Fields.Label); }

void DefineLabel() {
  const LineFields& fields = current.Fields;
  if (fields.Label.size() > kLabelNameLimit) ReportError("Label longer than 31 characters");
  RefuseLabelName(fields.Label);
  if (state.Labels.HoldsHere(fields.Label)) ReportError("Duplicate label");
  std::string_view mnemonic = fields.Mnemonic;
  LabelKind kind = LabelKind::CodeLabel;
  std::string_view equate_text;
  if (mnemonic.substr(0, 2) == "DB") kind = LabelKind::ByteData;
  if (mnemonic.substr(0, 2) == "DW") kind = LabelKind::WordData;
  if (mnemonic == "DS") kind = LabelKind::ByteData;
  if (mnemonic == "EQU") {
    // The text is the first operand, whole: nothing after a comma, nothing
    // past the limit is ever dropped without a word.
    RefuseOperandsPast(1);
    if (fields.FirstOperand.size() > kEquateTextLimit) {
      ReportError("Equate text longer than 64 characters");
    }
    kind = LabelKind::EquateLabel;
    equate_text = fields.FirstOperand;
  }
  state.Labels.Append(fields.Label, kind, equate_text);
}

void PlaceLabel() {
  LabelEntry* entry = FindLineLabel();
  if (entry != nullptr && entry->kind != LabelKind::EquateLabel) {
    CheckLabelRoom();
    entry->address = state.LocationCounter;
  }
}

}  // namespace kestral
