// The list is a vector in definition order; the index maps a name to its
// position by open addressing. Equate chains are followed once per entry and
// remembered, so a chain of 10,000 links costs 10,000 steps in all, not per use.
#include "labels/label_table.h"

#include <cstring>

#include "assembly_state.h"
#include "driver/error_report.h"

namespace kestral {
namespace {

std::uint64_t HashName(std::string_view name) {
  std::uint64_t packed = 0;
  std::memcpy(&packed, name.data(), name.size() < 8 ? name.size() : 8);
  std::uint64_t h = (packed ^ (name.size() * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 31);
}

}  // namespace

std::size_t LabelTable::Slot(std::string_view name) const {
  std::size_t mask = index_.size() - 1;
  std::size_t slot = HashName(name) & mask;
  for (;;) {
    std::int32_t at = index_[slot];
    if (at < 0 || entries_[static_cast<std::size_t>(at)].Name() == name) return slot;
    slot = (slot + 1) & mask;
  }
}

int LabelTable::Find(std::string_view name) const {
  if (entries_.empty() || name.size() > kLabelNameLimit) return -1;
  return index_[Slot(name)];
}

void LabelTable::Grow() {
  std::vector<std::int32_t> old;
  old.swap(index_);
  index_.assign(old.empty() ? 64 : old.size() * 2, -1);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    index_[Slot(entries_[i].Name())] = static_cast<std::int32_t>(i);
  }
}

int LabelTable::Append(std::string_view name, LabelKind kind, std::string_view equate_text) {
  LabelEntry entry;
  std::memcpy(entry.name, name.data(), name.size());
  entry.name_length = static_cast<std::uint8_t>(name.size());
  entry.kind = kind;
  if (kind == LabelKind::EquateLabel) {
    entry.equate = static_cast<std::uint32_t>(equate_texts_.size());
    equate_texts_.emplace_back(equate_text);
  }
  entries_.push_back(entry);
  if ((entries_.size() + 1) * 2 > index_.size()) {
    Grow();
  } else {
    index_[Slot(name)] = static_cast<std::int32_t>(entries_.size() - 1);
  }
  chains_known_ = false;
  return static_cast<int>(entries_.size() - 1);
}

std::string_view LabelTable::SubstituteEquates(std::string_view text) {
  if (equate_texts_.empty()) return text;
  int first = Find(text);
  if (first < 0 || entries_[static_cast<std::size_t>(first)].kind != LabelKind::EquateLabel) {
    return text;
  }
  if (!chains_known_) {
    chain_end_.assign(entries_.size(), -1);
    chains_known_ = true;
  }
  // Follow the chain from `first` to an entry whose text names no later equate,
  // then record that end for every entry on the way.
  if (chain_end_[static_cast<std::size_t>(first)] >= 0) {
    return EquateText(entries_[static_cast<std::size_t>(chain_end_[static_cast<std::size_t>(first)])]);
  }
  std::vector<std::int32_t>& path = chain_path_;
  path.clear();
  std::int32_t at = first;
  std::int32_t end = -1;
  for (;;) {
    if (chain_end_[static_cast<std::size_t>(at)] >= 0) {
      end = chain_end_[static_cast<std::size_t>(at)];
      break;
    }
    path.push_back(at);
    int next = Find(EquateText(entries_[static_cast<std::size_t>(at)]));
    if (next <= at || entries_[static_cast<std::size_t>(next)].kind != LabelKind::EquateLabel) {
      end = at;
      break;
    }
    at = next;
  }
  for (std::int32_t visited : path) chain_end_[static_cast<std::size_t>(visited)] = end;
  return EquateText(entries_[static_cast<std::size_t>(end)]);
}

void LabelTable::Clear() {
  entries_.clear();
  equate_texts_.clear();
  index_.clear();
  chain_end_.clear();
  chains_known_ = false;
}

LabelEntry* FindLabel(std::string_view name) {
  int at = state.Labels.Find(name);
  return at < 0 ? nullptr : &state.Labels[static_cast<std::size_t>(at)];
}

void DefineLabel() {
  const LineFields& fields = state.Fields;
  if (fields.Label.size() > kLabelNameLimit) ReportError("Label longer than 8 characters");
  if (state.Labels.Find(fields.Label) >= 0) ReportError("Duplicate label");
  std::string_view mnemonic = fields.Mnemonic;
  LabelKind kind = LabelKind::CodeLabel;
  std::string_view equate_text;
  if (mnemonic.substr(0, 2) == "DB") kind = LabelKind::ByteData;
  if (mnemonic.substr(0, 2) == "DW") kind = LabelKind::WordData;
  if (mnemonic == "DS") kind = LabelKind::ByteData;
  if (mnemonic == "EQU") {
    kind = LabelKind::EquateLabel;
    equate_text = std::string_view(fields.FirstOperand).substr(0, kEquateTextLimit);
  }
  state.Labels.Append(fields.Label, kind, equate_text);
}

void PlaceLabel() {
  LabelEntry* entry = FindLabel(state.Fields.Label);
  if (entry != nullptr && entry->kind != LabelKind::EquateLabel) {
    entry->address = state.LocationCounter;
  }
}

}  // namespace kestral
