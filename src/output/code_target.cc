// Two small targets over the state's .COM writer and BootSectorImage; the one
// chosen is kept here, so that no byte asks again which it goes to.
#include "output/code_target.h"

#include "core/assembly_state.h"
#include "core/errors.h"
#include "output/boot_image.h"
#include "platform/failures.h"

namespace kestral {
namespace {

class ComFile final : public CodeTarget {
 public:
  void Open() override {
    state.Output.Create(state.OutputName, site::kOutputCreate, site::kOutputWrite);
  }
  // The LocationCounter wraps from FFFFh to 0000h; every byte is written in turn.
  void CheckRoom(std::uint16_t, std::size_t) override {}
  void Put(std::uint16_t, std::uint8_t byte) override { state.Output.Write(&byte, 1); }
  void Close() override { state.Output.Close(); }
  void Abandon() override { state.Output.Abandon(); }
};

class BootImage final : public CodeTarget {
 public:
  void Open() override {}
  void CheckRoom(std::uint16_t at, std::size_t count) override {
    if (at + count > state.BootSectorImage.size()) ReportError("Too many bytes for boot sector");
  }
  void Put(std::uint16_t at, std::uint8_t byte) override {
    CheckRoom(at, 1);
    state.BootSectorImage[at] = byte;
  }
  void Close() override { WriteBootSector(); }
  void Abandon() override {}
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
