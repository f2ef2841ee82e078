// The label table: every label of the program in the order of definition, with
// its kind, its address and, for an equate, its text. The entries live in an
// open-addressing hash table, so a lookup by name reads one place in memory
// whether there are 10 labels or 300,000; the list order is kept beside them and
// every lookup gives exactly what a walk of the list from its head would give.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestral {

enum class LabelKind : std::uint8_t {
  ByteData = 0,
  EquateLabel = 1,
  CodeLabel = 2,
  WordData = 4,
};

inline constexpr std::size_t kLabelNameLimit = 8;
inline constexpr std::size_t kEquateTextLimit = 16;

/// One label, sixteen bytes, as it stands in its slot of the table.
struct LabelEntry {
  char name[kLabelNameLimit] = {};  // the bytes past the name are zero
  std::int32_t position = -1;       // in the list; -1 marks a free slot
  std::uint8_t name_length = 0;
  LabelKind kind = LabelKind::CodeLabel;
  std::uint16_t address = 0;        // 0000h until placed; never placed for an equate

  std::string_view Name() const { return {name, name_length}; }
};
static_assert(sizeof(LabelEntry) == 16);

/// The labels in list order. Names are unique and at most 8 characters long.
class LabelTable {
 public:
  bool Empty() const { return order_.empty(); }
  std::size_t Size() const { return order_.size(); }
  /// The entry at position `i` of the list; valid until the next Append.
  const LabelEntry& operator[](std::size_t i) const { return slots_[order_[i]]; }
  LabelEntry& operator[](std::size_t i) { return slots_[order_[i]]; }
  bool HasEquates() const { return !equate_texts_.empty(); }

  /// The first entry named `name`, or nullptr; valid until the next Append.
  LabelEntry* Lookup(std::string_view name) {
    // Most texts asked about are no label: they are turned away here, inline.
    if (!shapes_.MayHold(name)) return nullptr;
    return LookUpInSlots(name);
  }
  /// Position of the first entry named `name`, or -1.
  int Find(std::string_view name) {
    const LabelEntry* entry = Lookup(name);
    return entry == nullptr ? -1 : entry->position;
  }
  /// Starts fetching the slot that a Lookup of `name` reads first, so that the
  /// Lookup, a little later, does not wait for memory.
  void Prefetch(std::string_view name) const {
    if (!shapes_.MayHold(name)) return;
    PrefetchSlot(name);
  }
  /// The same as Lookup, trying first the entry after the one it gave last: the
  /// labels of the lines come in every pass in the order pass 1 added them.
  LabelEntry* LookUpLineLabel(std::string_view name);
  /// Appends an entry; `name` must be new and at most 8 characters long.
  int Append(std::string_view name, LabelKind kind, std::string_view equate_text);
  std::string_view EquateText(const LabelEntry& entry) const {
    return equate_texts_[equate_of_[static_cast<std::size_t>(entry.position)]];
  }

  /// The text that an equate walk of the whole list, from the head, leaves of
  /// `text`: at each EquateLabel whose name equals the current text, the text
  /// becomes that equate's text, and only the entries after it are compared
  /// with the new text. Returns `text` itself when no equate matches.
  std::string_view SubstituteEquates(std::string_view text) {
    if (!equate_shapes_.MayHold(text)) {
      return text;
    }
    return FollowEquates(text);
  }

  void Clear();

 private:
  // The first and the last character of the names of each length: a text of
  // another shape is certainly no name of the set. Most operands are no label
  // (registers, numbers, bracketed addresses), and this turns them away from a
  // few hundred bytes, without touching the index.
  class NameShapes {
   public:
    void Clear();
    void Add(std::string_view name);
    /// Any text may be asked about: an empty one or one longer than a name has
    /// a row of its own that holds nothing, so the answer takes one branch.
    bool MayHold(std::string_view name) const {
      const std::size_t length = name.size() < kRows ? name.size() : kRows - 1;
      const char* text = name.empty() ? "" : name.data();
      const std::size_t last_at = name.empty() ? 0 : name.size() - 1;
      const std::size_t row = length * 4;
      auto first = static_cast<unsigned char>(text[0]);
      auto last = static_cast<unsigned char>(text[last_at]);
      return ((first_[row + (first >> 6)] >> (first & 63)) &
              (last_[row + (last >> 6)] >> (last & 63)) & 1) != 0;
    }

   private:
    static constexpr std::size_t kRows = kLabelNameLimit + 2;  // lengths 0 to 8, and longer
    std::uint64_t first_[kRows * 4] = {};  // by length, 256 bits each
    std::uint64_t last_[kRows * 4] = {};
  };

  // A bit set with two bits per name, for the equates, which every operand and
  // every number is compared with: a text whose two bits are not both set is no
  // equate's name. Small enough to stay in the cache beside the work of a line.
  class NameBits {
   public:
    void Clear() { words_.clear(); count_ = 0; }
    /// True when the set should be rebuilt larger before one more name.
    bool Full() const { return (count_ + 1) * kBitsPerName > words_.size() * 64; }
    /// Empties the set and sizes it for `names` names.
    void Resize(std::size_t names);
    void Add(std::uint64_t hash);
    bool MayHold(std::uint64_t hash) const {
      std::size_t mask = words_.size() * 64 - 1;
      std::size_t a = hash & mask, b = (hash >> 32) & mask;
      return (words_[a >> 6] >> (a & 63) & 1) != 0 && (words_[b >> 6] >> (b & 63) & 1) != 0;
    }

   private:
    // At least 8 bits per name, so about one text in twenty that is no name
    // gets past; the set is rebuilt at twice the size when full.
    static constexpr std::size_t kBitsPerName = 8;
    std::vector<std::uint64_t> words_;
    std::size_t count_ = 0;
  };

  LabelEntry* LookUpInSlots(std::string_view name);
  void PrefetchSlot(std::string_view name) const;
  std::string_view FollowEquates(std::string_view text);
  std::int64_t Probe(std::uint64_t packed, std::size_t length, std::uint64_t hash) const;
  int FindEquate(std::string_view name);
  std::uint32_t Insert(const LabelEntry& entry, std::uint64_t hash);
  void Grow();
  void RebuildEquateBits();

  std::vector<LabelEntry> slots_;            // open addressing, at most three quarters full
  std::vector<std::uint32_t> order_;         // per position in the list: its slot
  std::vector<std::uint32_t> equate_of_;     // per position: its equate text, for an equate
  std::vector<std::string> equate_texts_;
  int slot_shift_ = 64;                      // 64 minus log2 of the number of slots
  NameShapes shapes_;                        // of every name
  NameShapes equate_shapes_;                 // of the equates' names
  NameBits equate_bits_;
  std::size_t line_cursor_ = 0;              // where LookUpLineLabel looks first
  std::vector<std::int32_t> chain_end_;      // per entry: where its equate chain ends
  std::vector<std::int32_t> chain_path_;
  bool chains_known_ = false;
};

struct AssemblyState;

/// Pass 1: adds the line's label, or stops with "Duplicate label".
void DefineLabel();
/// Pass 2: gives the line's label the current LocationCounter, unless it is an equate.
void PlaceLabel();
/// The first entry named `name`, or nullptr.
LabelEntry* FindLabel(std::string_view name);

}  // namespace kestral
