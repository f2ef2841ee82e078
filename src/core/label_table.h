// The label table: every label of the program in the order of definition, with
// its kind, its address and, for an equate, its text. Lookups by name go through
// a hash index kept beside the list, so they cost the same for 10 labels and
// 300,000, and give exactly what a walk of the list from its head would give.
// A local label (.LOOP) may be defined again under each label that does not
// start with a dot; its entries are chained, and a reference takes the one
// under the label it stands under, or the only one.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kestral {

enum class LabelKind : std::uint8_t {
  ByteData = 0,
  EquateLabel = 1,
  CodeLabel = 2,
  WordData = 4,
};

inline constexpr std::size_t kPackedNameLength = 8;  // a name that fits in one word
inline constexpr std::size_t kLabelNameLimit = 31;
inline constexpr std::size_t kEquateTextLimit = 64;

struct LabelEntry {
  // The name when it fits; for a longer one, where the table keeps it.
  char name[kPackedNameLength] = {};
  std::uint8_t name_length = 0;
  LabelKind kind = LabelKind::CodeLabel;
  std::uint16_t address = 0;  // 0000h until placed; never placed for an equate
  std::uint32_t equate = 0;   // where the equate text is kept, for an EquateLabel

  bool HasLongName() const { return name_length > kPackedNameLength; }
  std::string_view Name() const {
    if (!HasLongName()) return {name, name_length};
    const char* kept;
    std::memcpy(&kept, name, sizeof kept);
    return {kept, name_length};
  }
};
static_assert(sizeof(const char*) <= kPackedNameLength && sizeof(LabelEntry) == 16);

/// A name of up to 8 characters as one word, the first character lowest; the
/// bytes past the name are zero, as in a LabelEntry.
constexpr std::uint64_t PackName(std::string_view name) {
  const std::size_t n = name.size();
  if (std::endian::native == std::endian::little && n >= 4 && n <= 8 &&
      !std::is_constant_evaluated()) {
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

/// The word a name is looked up by: the name itself when it fits in 8
/// characters, a hash of it when it is longer.
constexpr std::uint64_t NameKey(std::string_view name) {
  if (name.size() <= kPackedNameLength) return PackName(name);
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
  return hash;
}

/// True for the name of a local label: .LOOP.
constexpr bool IsLocalName(std::string_view name) { return !name.empty() && name[0] == '.'; }

/// The labels in list order. Names are at most 31 characters long and
/// unique, but for local names under different labels.
class LabelTable {
 public:
  bool Empty() const { return entries_.empty(); }
  std::size_t Size() const { return entries_.size(); }
  const LabelEntry& operator[](std::size_t i) const { return entries_[i]; }
  LabelEntry& operator[](std::size_t i) { return entries_[i]; }
  bool HasEquates() const { return !equate_texts_.empty(); }

  /// Position of the first entry named `name`, or -1.
  int Find(std::string_view name) const {
    // Most texts asked about are no label: they are turned away here, inline.
    if (!shapes_.MayHold(name)) return -1;
    return FindInIndex(name, nullptr);
  }
  /// The same, and the entry's kind in `kind` when there is one: the index
  /// holds the kinds, so the entry itself is not read.
  int Find(std::string_view name, LabelKind& kind) const {
    if (!shapes_.MayHold(name)) return -1;
    return FindInIndex(name, &kind);
  }
  /// The same as Find, but -1 where Find stops the run: at a local name that
  /// stands under more than one label while the current one is none of them.
  int FindIfChosen(std::string_view name) const {
    if (!shapes_.MayHold(name)) return -1;
    return FindInIndex(name, nullptr, /*stop=*/false);
  }
  /// The first entry named `name`, or nullptr; valid until the next Append.
  LabelEntry* Lookup(std::string_view name) { return EntryAt(Find(name)); }
  /// The position of an entry of this table in the list.
  int Position(const LabelEntry& entry) const { return static_cast<int>(&entry - entries_.data()); }
  /// True when an entry is named `name`.
  bool Holds(std::string_view name) const;
  /// Starts fetching the index slot that a Find of `name` reads first, so that
  /// the Find, a little later, does not wait for memory.
  void Prefetch(std::string_view name) const {
    if (!shapes_.MayHold(name)) return;
    __builtin_prefetch(FirstSlot(name));
  }
  /// The same as Lookup, trying first the entry after the one it gave last: the
  /// labels of the lines come in every pass in the order pass 1 added them.
  /// A label that does not start with a dot and is no equate becomes the one
  /// local labels stand under.
  LabelEntry* LookUpLineLabel(std::string_view name);
  /// Appends an entry, under the label local labels stand under now; `name`
  /// must be new there (HoldsHere) and at most 31 characters long, an equate
  /// text at most 255.
  int Append(std::string_view name, LabelKind kind, std::string_view equate_text);
  /// True when `name` is already defined where it would be appended now: a
  /// local name under the current label, any other name anywhere.
  bool HoldsHere(std::string_view name) const;
  /// Each pass starts outside every label, as pass 1 did, and meets the line
  /// labels from the first on.
  void BeginPass() {
    scope_ = -1;
    line_cursor_ = 0;
  }
  /// True once a local label (.NAME) is defined.
  bool HasLocalLabels() const { return !next_same_.empty(); }
  std::string_view EquateText(const LabelEntry& entry) const {
    const char* kept = equate_texts_.data() + entry.equate;
    return {kept + kEquateTextAt, static_cast<unsigned char>(*kept)};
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

  /// Makes room for `labels` entries at once, so that the list does not move
  /// and the index is not built again as it grows to that many; room of the
  /// list not used is never touched. Nothing when there is no room to be had.
  void Reserve(std::size_t labels);

  void Clear();

 private:
  // The first and the last character of the names of each length: a text of
  // another shape is certainly no name of the set. Most operands are no label
  // (registers, numbers, bracketed addresses), and this turns them away from a
  // few kilobytes, without touching the index.
  class NameShapes {
   public:
    void Clear();
    void Add(std::string_view name);
    /// Any text may be asked about: one longer than a name is turned away by
    /// the same compare that finds an empty one.
    bool MayHold(std::string_view name) const {
      const std::size_t length = name.size();
      // Lengths 0 and past 31 in one unsigned compare; an empty text is asked
      // about as character 0 at both ends.
      if (length - 1 >= kLabelNameLimit) return length == 0 && (first_[0][0] & last_[0][0]) != 0;
      return (first_[length][static_cast<unsigned char>(name[0])] &
              last_[length][static_cast<unsigned char>(name[length - 1])]) != 0;
    }

   private:
    static constexpr std::size_t kRows = kLabelNameLimit + 1;  // lengths 0 to 31
    // By length, a flag per character: a byte each, so that a test is two loads.
    std::uint8_t first_[kRows][256] = {};
    std::uint8_t last_[kRows][256] = {};
  };

  // A slot holds 16 bits of the name's hash, its length and its kind, which
  // never changes once the entry is added: a slot of another name is passed
  // over without reading its entry, and only a likely match reads one.
  struct IndexSlot {
    std::int32_t at = -1;  // the entry's position; -1 marks a free slot
    std::uint16_t tag = 0;
    std::uint8_t length = 0;
    LabelKind kind = LabelKind::CodeLabel;
  };
  static_assert(sizeof(IndexSlot) == 8);

  int FindInIndex(std::string_view name, LabelKind* kind, bool stop = true) const;
  /// Of the entries named like the local label at `first`, the one under the
  /// current label, or the only one; stops the run when that is not one.
  /// (With `stop` false it gives -1 there instead.)
  int ChooseLocal(int first, std::string_view name, bool stop) const;
  LabelEntry* EntryAt(int at) { return at < 0 ? nullptr : &entries_[static_cast<std::size_t>(at)]; }
  const IndexSlot* FirstSlot(std::string_view name) const;
  std::string_view FollowEquates(std::string_view text);
  void FollowEveryChain();
  std::int32_t ChainEnd(const LabelEntry& equate) const;
  /// The index slot of `name`, whose hash is `hash`, or nullptr; only reads.
  const IndexSlot* Probe(std::string_view name, std::uint64_t hash) const;
  int FindEquate(std::string_view name) const;
  void Insert(std::size_t at, std::uint64_t hash);
  void Grow();
  void Rebuild(std::size_t size);  // the index at `size` slots, a power of two

  std::vector<LabelEntry> entries_;
  // The equates one after the other, each a byte of its text's length, the
  // position of the entry where its chain ends (known from the first
  // SubstituteEquates after an Append on) and its text.
  static constexpr std::size_t kEquateTextAt = 1 + sizeof(std::int32_t);
  std::vector<char> equate_texts_;
  std::vector<IndexSlot> index_;  // at most 7/8 full, 8 bytes a slot
  int index_shift_ = 64;          // 64 minus log2 of the index size
  NameShapes shapes_;             // of every name
  NameShapes equate_shapes_;      // of the equates' names
  bool chains_known_ = false;
  std::size_t line_cursor_ = 0;  // where LookUpLineLabel looks first
  std::deque<std::string> long_names_;  // the names longer than a word, which never move
  // Per entry, from the first local label on: the label it stands under, and
  // the next entry of the same local name (-1 for none).
  std::vector<std::int32_t> scope_of_;
  std::vector<std::int32_t> next_same_;
  int scope_ = -1;  // the last label read that does not start with a dot and is no equate
};

}  // namespace kestral
