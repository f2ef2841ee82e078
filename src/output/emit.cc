// The emitter holds no buffer of its own; the file layer below buffers and
// flushes on every way out, so the bytes emitted before a stop stay in the file.
#include "output/emit.h"

#include "core/assembly_state.h"
#include "driver/error_report.h"

namespace kestral {
namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

void ListByte(std::uint8_t value) {
  if (state.Class == InstructionClass::DataDirective) return;
  if (state.ListingEnabled) {
    char text[2] = {kDigits[value >> 4], kDigits[value & 0x0F]};
    state.Listing.Write(text, 2);
  }
  ++state.LineByteCount;
}

}  // namespace

std::string HexByte(std::uint8_t value) {
  return {kDigits[value >> 4], kDigits[value & 0x0F]};
}

std::string HexWord(std::uint16_t value) {
  const char text[4] = {kDigits[value >> 12], kDigits[(value >> 8) & 0x0F],
                        kDigits[(value >> 4) & 0x0F], kDigits[value & 0x0F]};
  return std::string(text, 4);
}

void EmitByte(std::uint8_t value) {
  if (state.BootSectorMode && state.LocationCounter >= 512 && state.OutputEnabled) {
    ReportError("Too many bytes for boot sector");
  }
  if (state.OutputEnabled) {
    if (state.BootSectorMode) {
      state.BootSectorImage[state.LocationCounter] = value;
    } else {
      state.Output.Write(&value, 1);
    }
    ListByte(value);
  }
  ++state.BytesEmitted;
  ++state.LocationCounter;  // wraps from FFFFh to 0000h in .COM mode
}

void EmitWord(std::uint16_t value) {
  // The word limit holds even while output is off: a word may start at 510 at most.
  if (state.BootSectorMode && state.LocationCounter >= 511) {
    ReportError("Too many bytes for boot sector");
  }
  std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value & 0xFF),
                           static_cast<std::uint8_t>(value >> 8)};
  if (state.OutputEnabled) {
    if (state.BootSectorMode) {
      state.BootSectorImage[state.LocationCounter] = bytes[0];
      state.BootSectorImage[state.LocationCounter + 1] = bytes[1];
    } else {
      state.Output.Write(bytes, 2);
    }
    ListByte(bytes[0]);
    ListByte(bytes[1]);
  }
  state.BytesEmitted += 2;
  state.LocationCounter = static_cast<std::uint16_t>(state.LocationCounter + 2);
}

void BeginListingLine() {
  const std::string_view mnemonic = state.Fields.Mnemonic;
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
  state.Listing.Write(state.Fields.LineText);
  state.Listing.Write("\n");
}

}  // namespace kestral
