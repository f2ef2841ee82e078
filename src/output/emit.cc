// The emitter holds no buffer of its own; the target gathers the bytes and
// hands them on at every way out, so the bytes emitted before a stop stay in
// the file.
#include "output/emit.h"

#include "core/assembly_state.h"
#include "core/hex_text.h"
#include "output/code_target.h"

namespace kestral {
namespace {

inline void ListByte(std::uint8_t value) {
  if (current.Class == InstructionClass::DataDirective) return;
  if (state.ListingEnabled) {
    char text[2] = {kHexDigits[value >> 4], kHexDigits[value & 0x0F]};
    state.Listing.Write(text, 2);
  }
  ++state.LineByteCount;
}

}  // namespace

void EmitByte(std::uint8_t value) {
  if (state.OutputEnabled) {
    ChosenTarget().Put(state.LocationCounter, value);
    ListByte(value);
  }
  ++state.BytesEmitted;
  ++state.LocationCounter;  // wraps from FFFFh to 0000h in .COM mode
}

void EmitWord(std::uint16_t value) {
  // The room for a word is checked even while output is off: in a boot sector
  // a word may start at 510 at most.
  CodeTarget& target = ChosenTarget();
  target.CheckRoom(state.LocationCounter, 2);
  const auto low = static_cast<std::uint8_t>(value & 0xFF);
  const auto high = static_cast<std::uint8_t>(value >> 8);
  if (state.OutputEnabled) {
    target.Put(state.LocationCounter, low);
    target.Put(static_cast<std::uint16_t>(state.LocationCounter + 1), high);
    ListByte(low);
    ListByte(high);
  }
  state.BytesEmitted += 2;
  state.LocationCounter = static_cast<std::uint16_t>(state.LocationCounter + 2);
}

void BeginListingLine() {
  const std::string_view mnemonic = current.Fields.Mnemonic;
  if (mnemonic.empty() || mnemonic == "EQU") {
    state.Listing.Write("     ");
  } else {
    state.Listing.Write(HexWord(state.LocationCounter) + " ");
  }
}

void EndListingLine() {
  static constexpr char kBlanks[] = "              ";
  if (state.LineByteCount <= 6) {
    state.Listing.Write(kBlanks, 2 * (7 - state.LineByteCount));
  }
  state.Listing.Write(current.Fields.LineText);
  state.Listing.Write("\n");
}

}  // namespace kestral
