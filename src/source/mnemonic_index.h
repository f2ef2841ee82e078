// The mnemonic index: every word that may begin a statement, with its
// InstructionClass and its row in its class's table, in a small hash table of
// packed words that the compiler builds. Lookups happen once or twice per line.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/assembly_state.h"

namespace kestral {

inline constexpr std::uint8_t kNoClass = 0xFF;

struct MnemonicInfo {
  std::uint64_t key = 0;
  bool listed = false;               // in the MnemonicList
  std::uint8_t klass = kNoClass;     // InstructionClass, or none
  const WordByteRow* row = nullptr;  // its row in its class's table, if the class has one
};

class MnemonicIndex {
 public:
  /// Built from the tables' rows; see mnemonic_index.cc.
  constexpr MnemonicIndex();

  /// The word's entry, or nullptr for a word that is neither listed nor has a class.
  const MnemonicInfo* Find(std::string_view word) const {
    if (word.empty() || word.size() > 6) return nullptr;
    return FindKey(Key(word));
  }

  /// The place of an entry of this index, which a Statement keeps, and back.
  std::uint16_t SlotOf(const MnemonicInfo& info) const {
    return static_cast<std::uint16_t>(&info - slots_.data());
  }
  const MnemonicInfo& AtSlot(std::uint16_t slot) const { return slots_[slot]; }

  /// The same for a word in the line's room, where 8 bytes may be read from its
  /// start: it is packed by one load and a mask instead of a byte at a time.
  /// An empty word or one of more than six characters gets a key no word has.
  const MnemonicInfo* FindInRoom(std::string_view word) const {
    if constexpr (std::endian::native == std::endian::little) {
      const std::size_t n = word.size();
      std::uint64_t v;
      std::memcpy(&v, word.data(), 8);
      const std::uint64_t mask = n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
      const std::uint64_t key = (v & mask & 0x00FFFFFFFFFFFFFFull) |
                                (n - 1 < 6 ? static_cast<std::uint64_t>(n) << 56 : kNoWordKey);
      return FindKey(key);
    } else {
      return Find(word);
    }
  }

 private:
  static constexpr std::size_t kSize = 512;
  static_assert(kSize <= StatementRead::kNoMnemonicSlot, "a Statement keeps a slot in 10 bits");
  static constexpr std::size_t kMask = kSize - 1;
  // A key with a length of 7 in its top byte, which no word of the tables has;
  // a key of 0 marks a free slot.
  static constexpr std::uint64_t kNoWordKey = std::uint64_t{7} << 56;

  // A word of up to six characters packed as a label name is, with its length
  // in the top byte, so that a word holding a zero byte never packs like a
  // shorter one.
  static constexpr std::uint64_t Key(std::string_view word) {
    return PackName(word) | (static_cast<std::uint64_t>(word.size()) << 56);
  }
  static constexpr std::size_t Hash(std::uint64_t key) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 55) & kMask;
  }
  const MnemonicInfo* FindKey(std::uint64_t key) const {
    for (std::size_t slot = Hash(key);; slot = (slot + 1) & kMask) {
      if (slots_[slot].key == key) return &slots_[slot];
      if (slots_[slot].key == 0) return nullptr;
    }
  }
  constexpr MnemonicInfo& At(std::string_view word) {
    const std::uint64_t key = Key(word);
    for (std::size_t slot = Hash(key);; slot = (slot + 1) & kMask) {
      if (slots_[slot].key == key || slots_[slot].key == 0) {
        slots_[slot].key = key;
        return slots_[slot];
      }
    }
  }
  std::array<MnemonicInfo, kSize> slots_{};
};

/// The index, built by the compiler: a lookup has no first-use test to pass.
extern const MnemonicIndex kMnemonics;

}  // namespace kestral
