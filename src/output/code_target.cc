// Two small targets over the state's .COM writer and BootSectorImage; the one
// chosen is kept here, so that no byte asks again which it goes to.
#include "output/code_target.h"

#include "core/assembly_state.h"
#include "core/errors.h"
#include "output/boot_image.h"
#include "platform/failures.h"

namespace kestral {
namespace {

// The LocationCounter wraps from FFFFh to 0000h; every byte is written in turn.
// While the file is open the bytes gather in the window, which is handed to the
// file as soon as it is full (the file's own buffer takes whole windows, so it
// fills and writes out at the same byte as with one byte at a time) and before
// the file is closed or abandoned, so the bytes of a stopped run stay in it.
class ComFile final : public CodeTarget {
 public:
  void Open() override {
    state.Output.Create(state.OutputName, site::kOutputCreate, site::kOutputWrite);
    OpenWindow(window_, window_ + sizeof window_);
  }
  void CheckRoom(std::uint16_t, std::size_t) override {}
  void Close() override {
    HandOver();
    state.Output.Close();
  }
  void Abandon() override {
    HandOver();
    state.Output.Abandon();
  }

 private:
  void PutOutsideWindow(std::uint16_t, std::uint8_t byte) override { state.Output.Write(&byte, 1); }
  void WindowFull() override {
    HandOver();
    OpenWindow(window_, window_ + sizeof window_);
  }
  // Writes the window's bytes to the file and shuts the window.
  void HandOver() {
    const std::uint8_t* next = WindowNext();
    const auto count = next == nullptr ? std::size_t{0} : static_cast<std::size_t>(next - window_);
    OpenWindow(nullptr, nullptr);
    if (count != 0) state.Output.Write(window_, count);
  }

  std::uint8_t window_[4096];
};

class BootImage final : public CodeTarget {
 public:
  void Open() override {}
  void CheckRoom(std::uint16_t at, std::size_t count) override {
    if (at + count > state.BootSectorImage.size()) ReportError("Too many bytes for boot sector");
  }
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

}  // namespace kestral
