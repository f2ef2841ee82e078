// The list is a vector in definition order; the index maps a name to its
// position by open addressing, and filters in front of it turn away most texts
// that name no label before the index is touched. Equate chains are
// followed once per entry and remembered, so a chain of 10,000 links costs
// 10,000 steps in all, not per use.
#include "labels/label_table.h"

#include <bit>
#include <cstring>

#include "assembly_state.h"
#include "driver/error_report.h"

namespace kestral {
namespace {

// A name of up to 8 characters as one word, the first character lowest; the
// bytes past the name are zero, as in a LabelEntry.
std::uint64_t PackName(std::string_view name) {
  const std::size_t n = name.size();
  if (std::endian::native == std::endian::little && n >= 4 && n <= 8) {
    // The first four and the last four characters; where they overlap, the
    // same character lands on the same place twice.
    std::uint32_t head, tail;
    std::memcpy(&head, name.data(), 4);
    std::memcpy(&tail, name.data() + n - 4, 4);
    return head | (std::uint64_t{tail} << (8 * (n - 4)));
  }
  std::uint64_t packed = 0;
  for (std::size_t i = 0; i < n; ++i) {
    packed |= std::uint64_t{static_cast<unsigned char>(name[i])} << (8 * i);
  }
  return packed;
}

std::uint64_t EntryWord(const LabelEntry& entry) {
  std::uint64_t packed;
  std::memcpy(&packed, entry.name, sizeof packed);
  return packed;
}

// Every bit of the name reaches every bit of the hash: names such as L000001
// and L000002 differ only in their last byte.
std::uint64_t HashName(std::uint64_t packed, std::size_t length) {
  std::uint64_t h = packed ^ (length * 0x9E3779B97F4A7C15ull);
  h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
  h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
  return h ^ (h >> 31);
}

std::uint64_t HashName(std::string_view name) { return HashName(PackName(name), name.size()); }

std::uint64_t HashEntry(const LabelEntry& entry) {
  return HashName(EntryWord(entry), entry.name_length);
}

bool Names(const LabelEntry& entry, std::string_view name) {
  return entry.name_length == name.size() && EntryWord(entry) == PackName(name);
}

}  // namespace

void LabelTable::NameShapes::Clear() {
  std::memset(first_, 0, sizeof first_);
  std::memset(last_, 0, sizeof last_);
}

void LabelTable::NameShapes::Add(std::string_view name) {
  std::size_t row = name.size() * 4;
  auto first = static_cast<unsigned char>(name.empty() ? 0 : name.front());
  auto last = static_cast<unsigned char>(name.empty() ? 0 : name.back());
  first_[row + (first >> 6)] |= std::uint64_t{1} << (first & 63);
  last_[row + (last >> 6)] |= std::uint64_t{1} << (last & 63);
}

void LabelTable::NameBits::Resize(std::size_t names) {
  std::size_t bits = 4096;
  while (bits < 2 * names * kBitsPerName) bits *= 2;
  words_.assign(bits / 64, 0);
  count_ = 0;
}

void LabelTable::NameBits::Add(std::uint64_t hash) {
  std::size_t mask = words_.size() * 64 - 1;
  std::size_t a = hash & mask, b = (hash >> 32) & mask;
  words_[a >> 6] |= std::uint64_t{1} << (a & 63);
  words_[b >> 6] |= std::uint64_t{1} << (b & 63);
  ++count_;
}

// The slot that holds the name, or -1.
std::int64_t LabelTable::Probe(std::uint64_t packed, std::size_t length,
                               std::uint64_t hash) const {
  std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash >> slot_shift_;; slot = (slot + 1) & mask) {
    const LabelEntry& s = slots_[slot];
    if (s.position < 0) return -1;
    if (EntryWord(s) == packed && s.name_length == length) return static_cast<std::int64_t>(slot);
  }
}

LabelEntry* LabelTable::LookUpInSlots(std::string_view name) {
  std::uint64_t packed = PackName(name);
  std::int64_t slot = Probe(packed, name.size(), HashName(packed, name.size()));
  return slot < 0 ? nullptr : &slots_[static_cast<std::size_t>(slot)];
}

void LabelTable::PrefetchSlot(std::string_view name) const {
  __builtin_prefetch(&slots_[HashName(name) >> slot_shift_]);
}

LabelEntry* LabelTable::LookUpLineLabel(std::string_view name) {
  std::size_t guess = line_cursor_;
  LabelEntry* entry = nullptr;
  if (guess < order_.size() && Names(slots_[order_[guess]], name)) {
    entry = &slots_[order_[guess]];
  } else {
    entry = Lookup(name);
  }
  if (entry != nullptr) {
    line_cursor_ = static_cast<std::size_t>(entry->position) + 1;
    // The next line label is the entry after this one: its slot is fetched now,
    // lines before it is asked for.
    if (line_cursor_ < order_.size()) __builtin_prefetch(&slots_[order_[line_cursor_]]);
  }
  return entry;
}

// The position of the entry named `name` when it is an equate, or -1.
int LabelTable::FindEquate(std::string_view name) {
  if (!equate_shapes_.MayHold(name)) return -1;
  std::uint64_t packed = PackName(name);
  std::uint64_t hash = HashName(packed, name.size());
  if (!equate_bits_.MayHold(hash)) return -1;
  std::int64_t slot = Probe(packed, name.size(), hash);
  if (slot < 0) return -1;
  const LabelEntry& entry = slots_[static_cast<std::size_t>(slot)];
  return entry.kind == LabelKind::EquateLabel ? entry.position : -1;
}

// Puts the entry into the free slot its probe ends at; the name must be new.
std::uint32_t LabelTable::Insert(const LabelEntry& entry, std::uint64_t hash) {
  std::size_t mask = slots_.size() - 1;
  std::size_t slot = hash >> slot_shift_;
  while (slots_[slot].position >= 0) slot = (slot + 1) & mask;
  slots_[slot] = entry;
  return static_cast<std::uint32_t>(slot);
}

void LabelTable::Grow() {
  std::size_t size = slots_.empty() ? 64 : slots_.size() * 2;
  std::vector<LabelEntry> old(size);
  old.swap(slots_);
  slot_shift_ = 64;
  for (std::size_t bits = size; bits > 1; bits >>= 1) --slot_shift_;
  // The old slots are read in their order, which the memory streams, not in
  // list order, which would jump about.
  for (const LabelEntry& entry : old) {
    if (entry.position < 0) continue;
    order_[static_cast<std::size_t>(entry.position)] = Insert(entry, HashEntry(entry));
  }
}

void LabelTable::RebuildEquateBits() {
  equate_bits_.Resize(equate_texts_.size());
  for (std::uint32_t slot : order_) {
    const LabelEntry& entry = slots_[slot];
    if (entry.kind == LabelKind::EquateLabel) equate_bits_.Add(HashEntry(entry));
  }
}

int LabelTable::Append(std::string_view name, LabelKind kind, std::string_view equate_text) {
  LabelEntry entry;
  std::memcpy(entry.name, name.data(), name.size());
  entry.name_length = static_cast<std::uint8_t>(name.size());
  entry.kind = kind;
  entry.position = static_cast<std::int32_t>(order_.size());
  std::uint32_t equate = 0;
  if (kind == LabelKind::EquateLabel) {
    equate = static_cast<std::uint32_t>(equate_texts_.size());
    equate_texts_.emplace_back(equate_text);
  }
  equate_of_.push_back(equate);
  if ((order_.size() + 2) * 4 > slots_.size() * 3) Grow();
  std::uint64_t hash = HashName(name);
  order_.push_back(Insert(entry, hash));
  shapes_.Add(name);
  if (kind == LabelKind::EquateLabel) {
    equate_shapes_.Add(name);
    // A full set is rebuilt at twice the size, so every name is added a few times in all.
    if (equate_bits_.Full()) {
      RebuildEquateBits();
    } else {
      equate_bits_.Add(hash);
    }
  }
  chains_known_ = false;
  return entry.position;
}

std::string_view LabelTable::FollowEquates(std::string_view text) {
  int first = FindEquate(text);
  if (first < 0) return text;
  if (!chains_known_) {
    chain_end_.assign(order_.size(), -1);
    chains_known_ = true;
  }
  // Follow the chain from `first` to an entry whose text names no later equate,
  // then record that end for every entry on the way.
  if (chain_end_[static_cast<std::size_t>(first)] >= 0) {
    return EquateText((*this)[static_cast<std::size_t>(chain_end_[static_cast<std::size_t>(first)])]);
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
    int next = FindEquate(EquateText((*this)[static_cast<std::size_t>(at)]));
    if (next <= at) {
      end = at;
      break;
    }
    at = next;
  }
  for (std::int32_t visited : path) chain_end_[static_cast<std::size_t>(visited)] = end;
  return EquateText((*this)[static_cast<std::size_t>(end)]);
}

void LabelTable::Clear() {
  slots_.clear();
  order_.clear();
  equate_of_.clear();
  equate_texts_.clear();
  slot_shift_ = 64;
  shapes_.Clear();
  equate_shapes_.Clear();
  equate_bits_.Clear();
  line_cursor_ = 0;
  chain_end_.clear();
  chains_known_ = false;
}

LabelEntry* FindLabel(std::string_view name) {
  // The line's own label comes in every pass in the order of definition.
  return name.data() == state.Fields.Label.data() ? state.Labels.LookUpLineLabel(name)
                                                  : state.Labels.Lookup(name);
}

void DefineLabel() {
  const LineFields& fields = state.Fields;
  if (fields.Label.size() > kLabelNameLimit) ReportError("Label longer than 8 characters");
  if (state.Labels.Lookup(fields.Label) != nullptr) ReportError("Duplicate label");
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
