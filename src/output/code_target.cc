// Two small targets over the state's .COM writer and BootSectorImage; the one
// chosen is kept here, so that no byte asks again which it goes to. A .COM
// program is loaded at 0100h and ends at FFFFh: no window reaches past that,
// so the byte that would lands outside every window and is refused there.
#include "output/code_target.h"

#include <algorithm>
#include <string>

#include "core/assembly_state.h"
#include "core/errors.h"
#include "output/boot_image.h"
#include "platform/failures.h"

namespace kestral {
namespace {

constexpr std::uint32_t kAddressEnd = 0x10000;

[[noreturn]] void RefuseBytesPastEnd() {
  ReportError("Bytes past FFFF: a .COM program ends at offset FFFF");
}

// Every byte is written in turn. While the file is open the bytes gather in
// the window, which is handed to the file as soon as it is full (the file's
// own buffer takes whole windows, so it fills and writes out at the same byte
// as with one byte at a time) and before the file is closed or abandoned, so
// the bytes of a stopped run stay in it.
class ComFile final : public CodeTarget {
 public:
  void Open() override {
    state.Output.Open(state.OutputName, site::kOutputCreate, site::kOutputWrite);
    open_ = true;
    left_ = kAddressEnd - state.Origin;
    NextWindow();
  }
  void CheckRoom(std::uint16_t, std::size_t count) override {
    if (open_ && state.OutputEnabled && count > Room()) RefuseBytesPastEnd();
  }
  void Flush() override {
    HandOver();
    state.Output.Flush();
  }
  void Close() override {
    HandOver();
    open_ = false;
    state.Output.Close();
  }
  void Abandon() override {
    HandOver();
    open_ = false;
    state.Output.Abandon();
  }

 private:
  void PutOutsideWindow(std::uint16_t, std::uint8_t byte) override {
    if (open_) {
      if (left_ == 0) RefuseBytesPastEnd();
      --left_;
    }
    if (state.ProgramCopy != nullptr) state.ProgramCopy->push_back(byte);
    state.Output.Write(&byte, 1);
  }
  void WindowFull() override {
    HandOver();
    NextWindow();
  }
  void NextWindow() {
    const std::size_t size = std::min<std::size_t>(sizeof window_, left_);
    left_ -= static_cast<std::uint32_t>(size);
    OpenWindow(window_, window_ + size);
  }
  // The bytes the file may still take: in the window and after it.
  std::size_t Room() const {
    return left_ + static_cast<std::size_t>(WindowLimit() - WindowNext());
  }
  // Writes the window's bytes to the file and shuts the window; its room
  // not used goes back.
  void HandOver() {
    const std::uint8_t* next = WindowNext();
    const auto count = next == nullptr ? std::size_t{0} : static_cast<std::size_t>(next - window_);
    left_ += static_cast<std::uint32_t>(WindowLimit() - WindowNext());
    OpenWindow(nullptr, nullptr);
    if (count == 0) return;
    if (state.ProgramCopy != nullptr) state.ProgramCopy->insert(state.ProgramCopy->end(), window_, window_ + count);
    state.Output.Write(window_, count);
  }

  std::uint8_t window_[4096];
  bool open_ = false;
  std::uint32_t left_ = 0;  // the room after the window
};

class BootImage final : public CodeTarget {
 public:
  void Open() override {}
  void CheckRoom(std::uint16_t at, std::size_t count) override {
    if (at + count > state.BootSectorImage.size()) ReportError("Too many bytes for boot sector");
  }
  void Flush() override {}
  void Close() override { WriteBootSector(); }
  void Abandon() override {}

 private:
  // No window: each byte's room is checked as it comes.
  void PutOutsideWindow(std::uint16_t at, std::uint8_t byte) override {
    CheckRoom(at, 1);
    state.BootSectorImage[at] = byte;
  }
};

ComFile com_file;
BootImage boot_image;

}  // namespace

CodeTarget* chosen_code_target = &com_file;

void ChooseCodeTarget() {
  if (state.BootSectorMode) {
    chosen_code_target = &boot_image;
  } else {
    chosen_code_target = &com_file;
  }
}

// The LocationCounter wraps from FFFFh to 0000h; reaching 10000h is noted in
// the state, so a label or a byte there is known to lie past the end.
void CountCodeBytes(std::uint16_t length) {
  if (state.BootSectorMode || length == 0) return;
  const std::uint32_t end = std::uint32_t{state.LocationCounter} + length;
  if ((state.CounterPastEnd || end > kAddressEnd) && state.OutputEnabled) RefuseBytesPastEnd();
  if (end >= kAddressEnd) state.CounterPastEnd = true;
}

void CheckLabelRoom() {
  if (state.BootSectorMode || !state.CounterPastEnd) return;
  ReportError("Label " + std::string(current.Fields.Label) +
              " past FFFF: a .COM program ends at offset FFFF");
}

}  // namespace kestral
