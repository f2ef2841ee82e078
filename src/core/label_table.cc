// The list is a vector in definition order; the index maps a name to its
// position by open addressing, and a filter in front of it turns away most
// texts that name no label before the index is touched. Equate chains are
// followed once per entry and remembered, so a chain of 10,000 links costs
// 10,000 steps in all, not per use.
#include "core/label_table.h"

#include <bit>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "core/errors.h"

namespace kestral {
namespace {

// The slots of a large index are far apart: when the index is built again,
// each slot is fetched this many entries before it is written, so that the
// waits for memory overlap.
constexpr std::size_t kFetchAhead = 8;

std::uint64_t EntryWord(const LabelEntry& entry) {
  if (entry.HasLongName()) return NameKey(entry.Name());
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

std::uint64_t HashName(std::string_view name) { return HashName(NameKey(name), name.size()); }

std::uint64_t HashEntry(const LabelEntry& entry) {
  return HashName(EntryWord(entry), entry.name_length);
}

bool Names(const LabelEntry& entry, std::string_view name) {
  if (entry.HasLongName()) return entry.Name() == name;
  return entry.name_length == name.size() && EntryWord(entry) == PackName(name);
}

}  // namespace

void LabelTable::NameShapes::Clear() {
  std::memset(first_, 0, sizeof first_);
  std::memset(last_, 0, sizeof last_);
}

void LabelTable::NameShapes::Add(std::string_view name) {
  auto first = static_cast<unsigned char>(name.empty() ? 0 : name.front());
  auto last = static_cast<unsigned char>(name.empty() ? 0 : name.back());
  first_[name.size()][first] = 1;
  last_[name.size()][last] = 1;
}

const LabelTable::IndexSlot* LabelTable::Probe(std::string_view name, std::uint64_t hash) const {
  std::size_t mask = index_.size() - 1;
  const auto tag = static_cast<std::uint16_t>(hash);
  if (name.size() > kPackedNameLength) {
    // A long name is compared whole.
    for (std::size_t slot = hash >> index_shift_;; slot = (slot + 1) & mask) {
      const IndexSlot& s = index_[slot];
      if (s.at < 0) return nullptr;
      if (s.tag == tag && s.length == name.size() &&
          entries_[static_cast<std::size_t>(s.at)].Name() == name) {
        return &s;
      }
    }
  }
  const std::uint64_t packed = PackName(name);
  for (std::size_t slot = hash >> index_shift_;; slot = (slot + 1) & mask) {
    const IndexSlot& s = index_[slot];
    if (s.at < 0) return nullptr;
    if (s.tag == tag && s.length == name.size() &&
        EntryWord(entries_[static_cast<std::size_t>(s.at)]) == packed) {
      return &s;
    }
  }
}

const LabelTable::IndexSlot* LabelTable::FirstSlot(std::string_view name) const {
  return &index_[HashName(name) >> index_shift_];
}

int LabelTable::FindInIndex(std::string_view name, LabelKind* kind, bool stop) const {
  const IndexSlot* slot = Probe(name, HashName(name));
  if (slot == nullptr) return -1;
  if (!next_same_.empty() && next_same_[static_cast<std::size_t>(slot->at)] >= 0) {
    const int at = ChooseLocal(slot->at, name, stop);
    if (at < 0) return -1;
    if (kind != nullptr) *kind = entries_[static_cast<std::size_t>(at)].kind;
    return at;
  }
  if (kind != nullptr) *kind = slot->kind;
  return slot->at;
}

int LabelTable::ChooseLocal(int first, std::string_view name, bool stop) const {
  for (int at = first; at >= 0; at = next_same_[static_cast<std::size_t>(at)]) {
    if (scope_of_[static_cast<std::size_t>(at)] == scope_) return at;
  }
  if (!stop) return -1;
  ReportError("The local label " + std::string(name) +
              " stands under more than one label, and this statement under none of them");
}

bool LabelTable::HoldsHere(std::string_view name) const {
  if (!shapes_.MayHold(name)) return false;
  const IndexSlot* slot = Probe(name, HashName(name));
  if (slot == nullptr) return false;
  if (!IsLocalName(name)) return true;
  for (int at = slot->at; at >= 0;
       at = next_same_.empty() ? -1 : next_same_[static_cast<std::size_t>(at)]) {
    const int scope = scope_of_.empty() ? -1 : scope_of_[static_cast<std::size_t>(at)];
    if (scope == scope_) return true;
  }
  return false;
}

LabelEntry* LabelTable::LookUpLineLabel(std::string_view name) {
  std::size_t at = line_cursor_;
  // The line's label may have been looked up already, before its operands.
  if (at > 0 && at - 1 < entries_.size() && Names(entries_[at - 1], name)) --at;
  if (at >= entries_.size() || !Names(entries_[at], name)) {
    const int found = Find(name);
    if (found < 0) return nullptr;
    at = static_cast<std::size_t>(found);
  }
  line_cursor_ = at + 1;
  if (!IsLocalName(name) && entries_[at].kind != LabelKind::EquateLabel) {
    scope_ = static_cast<int>(at);
  }
  return &entries_[at];
}

// The entry named `name` when it is an equate, or -1.
int LabelTable::FindEquate(std::string_view name) const {
  if (!equate_shapes_.MayHold(name)) return -1;
  const IndexSlot* slot = Probe(name, HashName(name));
  if (slot == nullptr) return -1;
  int at = slot->at;
  if (!next_same_.empty() && next_same_[static_cast<std::size_t>(at)] >= 0) {
    at = ChooseLocal(at, name, /*stop=*/false);
    if (at < 0) return -1;
  }
  return entries_[static_cast<std::size_t>(at)].kind == LabelKind::EquateLabel ? at : -1;
}

bool LabelTable::Holds(std::string_view name) const {
  return shapes_.MayHold(name) && Probe(name, HashName(name)) != nullptr;
}

void LabelTable::Insert(std::size_t at, std::uint64_t hash) {
  std::size_t mask = index_.size() - 1;
  std::size_t slot = hash >> index_shift_;
  while (index_[slot].at >= 0) slot = (slot + 1) & mask;
  const LabelEntry& entry = entries_[at];
  index_[slot] = {static_cast<std::int32_t>(at), static_cast<std::uint16_t>(hash),
                  entry.name_length, entry.kind};
}

void LabelTable::Grow() { Rebuild(index_.empty() ? 64 : index_.size() * 2); }

void LabelTable::Rebuild(std::size_t size) {
  // The index is built again from the list: the old one goes first, so the
  // two are never held at once.
  decltype(index_)().swap(index_);
  index_.assign(size, IndexSlot{});
  index_shift_ = 64;
  for (std::size_t bits = size; bits > 1; bits >>= 1) --index_shift_;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (i + kFetchAhead < entries_.size()) {
      __builtin_prefetch(&index_[HashEntry(entries_[i + kFetchAhead]) >> index_shift_], 1);
    }
    // A local name defined again is found through the chain of its first entry.
    const std::string_view name = entries_[i].Name();
    if (IsLocalName(name) && Probe(name, HashName(name)) != nullptr) continue;
    Insert(i, HashEntry(entries_[i]));
  }
}

int LabelTable::Append(std::string_view name, LabelKind kind, std::string_view equate_text) {
  LabelEntry entry;
  if (name.size() > kPackedNameLength) {
    const char* kept = long_names_.emplace_back(name).data();
    std::memcpy(entry.name, &kept, sizeof kept);
  } else {
    std::memcpy(entry.name, name.data(), name.size());
  }
  entry.name_length = static_cast<std::uint8_t>(name.size());
  entry.kind = kind;
  if (kind == LabelKind::EquateLabel) {
    entry.equate = static_cast<std::uint32_t>(equate_texts_.size());
    equate_texts_.push_back(static_cast<char>(equate_text.size()));
    equate_texts_.insert(equate_texts_.end(), sizeof(std::int32_t), 0);
    equate_texts_.insert(equate_texts_.end(), equate_text.begin(), equate_text.end());
  }
  const int at = static_cast<int>(entries_.size());
  const bool local = IsLocalName(name);
  // From the first local label on, every entry notes the label it stands under.
  if (local && scope_of_.empty()) {
    scope_of_.assign(entries_.size(), -1);
    next_same_.assign(entries_.size(), -1);
  }
  if (!scope_of_.empty()) {
    scope_of_.push_back(scope_);
    next_same_.push_back(-1);
  }
  const IndexSlot* same =
      local && shapes_.MayHold(name) && !index_.empty() ? Probe(name, HashName(name)) : nullptr;
  const int first_same = same != nullptr ? same->at : -1;
  entries_.push_back(entry);
  if (first_same >= 0) {
    // The same local name under another label: chained right after the first
    // entry, which the index holds. A label stands once under each label, so
    // the order of the chain chooses nothing, and a name defined again under
    // every procedure costs the same each time.
    next_same_[static_cast<std::size_t>(at)] = next_same_[static_cast<std::size_t>(first_same)];
    next_same_[static_cast<std::size_t>(first_same)] = at;
  } else if ((entries_.size() + 1) * 8 > index_.size() * 7) {
    Grow();
  } else {
    Insert(entries_.size() - 1, HashName(name));
  }
  shapes_.Add(name);
  if (kind == LabelKind::EquateLabel) equate_shapes_.Add(name);
  if (!local && kind != LabelKind::EquateLabel) scope_ = at;
  chains_known_ = false;
  return at;
}

std::string_view LabelTable::FollowEquates(std::string_view text) {
  const int first = FindEquate(text);
  if (first < 0) return text;
  if (!chains_known_) FollowEveryChain();
  return EquateText(
      entries_[static_cast<std::size_t>(ChainEnd(entries_[static_cast<std::size_t>(first)]))]);
}

std::int32_t LabelTable::ChainEnd(const LabelEntry& equate) const {
  std::int32_t end;
  std::memcpy(&end, equate_texts_.data() + equate.equate + 1, sizeof end);
  return end;
}

void LabelTable::FollowEveryChain() {
  // From the last entry back: a chain goes only to later entries, whose ends
  // are known by then. It ends at an entry whose text names no later equate.
  for (std::size_t i = entries_.size(); i-- > 0;) {
    if (entries_[i].kind != LabelKind::EquateLabel) continue;
    const int next = FindEquate(EquateText(entries_[i]));
    const std::int32_t end = next > static_cast<int>(i)
                                 ? ChainEnd(entries_[static_cast<std::size_t>(next)])
                                 : static_cast<std::int32_t>(i);
    std::memcpy(equate_texts_.data() + entries_[i].equate + 1, &end, sizeof end);
  }
  chains_known_ = true;
}

void LabelTable::Reserve(std::size_t labels) {
  try {
    entries_.reserve(labels);
    // The index is made as large as that many labels need at once, so that it
    // is not built again and again as they come.
    std::size_t size = 64;
    while ((labels + 1) * 8 > size * 7) size *= 2;
    if (size > index_.size()) Rebuild(size);
  } catch (const std::bad_alloc&) {
    // The list grows as it goes.
  } catch (const std::length_error&) {
  }
}

void LabelTable::Clear() {
  entries_.clear();
  equate_texts_.clear();
  index_.clear();
  index_shift_ = 64;
  shapes_.Clear();
  equate_shapes_.Clear();
  line_cursor_ = 0;
  long_names_.clear();
  scope_of_.clear();
  next_same_.clear();
  scope_ = -1;
  chains_known_ = false;
}

}  // namespace kestral
