// Four attempts, one right after the other, with no reset or delay between.
#include "driver/boot_sector.h"

#include "assembly_state.h"
#include "driver/error_report.h"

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

void WriteBootSector() {
  if (!Attempt(state.WriteSector)) ReportError("Cannot write boot sector");
}

}  // namespace kestral
