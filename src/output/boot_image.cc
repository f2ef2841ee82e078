// Four attempts, one right after the other, with no reset or delay between.
#include "output/boot_image.h"

#include <string>

#include "core/assembly_state.h"
#include "core/errors.h"
#include "platform/disk.h"

namespace kestral {
namespace {

bool Attempt(SectorOperation operation) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (operation(state.BootDrive, state.BootSectorImage.data())) return true;
  }
  return false;
}

}  // namespace

void ReadBootSector() {
  if (!Attempt(state.ReadSector)) ReportError("Cannot read boot sector");
}

void CheckBootSectorJump() {
  // The code goes in at the target of the sector's opening short jump; without
  // one (an image of zeros, not yet formatted) there is no such place, and no
  // boot signature either.
  if (state.BootSectorImage[0] != 0xEB) {
    ReportError("The boot sector of " + std::string(platform::DriveImageName(state.BootDrive)) +
                " does not begin with a short jump (EB): format the image first");
  }
}

void WriteBootSector() {
  if (!Attempt(state.WriteSector)) ReportError("Cannot write boot sector");
}

}  // namespace kestral
