// The label table: every label of the program in the order of definition, with
// its kind, its address and, for an equate, its text. Lookups by name go through
// a hash index kept beside the list, so they cost the same for 10 labels and
// 300,000, and give exactly what a walk of the list from its head would give.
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

struct LabelEntry {
  char name[kLabelNameLimit] = {};
  std::uint8_t name_length = 0;
  LabelKind kind = LabelKind::CodeLabel;
  std::uint16_t address = 0;     // 0000h until placed; never placed for an equate
  std::uint32_t equate = 0;      // index of the equate text, for an EquateLabel

  std::string_view Name() const { return {name, name_length}; }
};

/// The labels in list order. Names are unique and at most 8 characters long.
class LabelTable {
 public:
  bool Empty() const { return entries_.empty(); }
  std::size_t Size() const { return entries_.size(); }
  const LabelEntry& operator[](std::size_t i) const { return entries_[i]; }
  LabelEntry& operator[](std::size_t i) { return entries_[i]; }
  bool HasEquates() const { return !equate_texts_.empty(); }

  /// Position of the first entry named `name`, or -1.
  int Find(std::string_view name) const;
  /// Appends an entry; `name` must be new and at most 8 characters long.
  int Append(std::string_view name, LabelKind kind, std::string_view equate_text);
  std::string_view EquateText(const LabelEntry& entry) const {
    return equate_texts_[entry.equate];
  }

  /// The text that an equate walk of the whole list, from the head, leaves of
  /// `text`: at each EquateLabel whose name equals the current text, the text
  /// becomes that equate's text, and only the entries after it are compared
  /// with the new text. Returns `text` itself when no equate matches.
  std::string_view SubstituteEquates(std::string_view text);

  void Clear();

 private:
  std::size_t Slot(std::string_view name) const;
  void Grow();

  std::vector<LabelEntry> entries_;
  std::vector<std::string> equate_texts_;
  std::vector<std::int32_t> index_;          // open addressing; -1 marks a free slot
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
