// The single instance of the assembly state.
#include "core/assembly_state.h"

#include "platform/disk.h"

namespace kestral {

// Defines the two globals the assembler's parts share and puts them back to a run's starting
// values: files are let go first, then fields are set one by one. An AssemblyState field without a
// line in the reset keeps its value from the run before, as WriteFromCodes does.
AssemblyState state;
CurrentStatement current;

namespace {
bool WriteSectorThroughPlatform(std::uint8_t drive, std::uint8_t* sector) {
  return platform::WriteSector(drive, sector);
}
}  // namespace

void ResetAssemblyState() {
  state.Source.Close();
  state.Output.Abandon();
  state.Listing.Abandon();
  state.DependencyFile.Abandon();
  state.MapFile.Abandon();
  state.PictureFile.Abandon();
  state.SourceName.clear();
  state.Origin = 0x0100;
  state.LocationCounter = 0;
  state.LineNumber = 0;
  state.Pass = 0;
  state.ListingEnabled = false;
  state.BootSectorMode = false;
  state.SourceOpen = false;
  state.LabelsCollected = false;
  state.OutputEnabled = false;
  state.LineByteCount = 0;
  state.BootDrive = 0;
  state.BytesEmitted = 0;
  state.CounterPastEnd = false;
  state.Statements = {};
  state.StatementText = {};
  state.WideSpans = {};
  state.Codes = {};
  state.DataUnits = {};
  state.DataLabels = {};
  state.NamesLikeAddresses = false;
  // Comes before the reserves: the assignment replaces both operand strings, and room reserved
  // earlier could go with them.
  current = CurrentStatement{};
  // The operands keep their room from statement to statement, so none allocates.
  current.Fields.FirstOperand.reserve(kLineRoom);
  current.Fields.SecondOperand.reserve(kLineRoom);
  state.Labels.Clear();
  state.BootSectorImage.fill(0);
  // The sector operations are a seam for tests and survive a reset.
  if (state.ReadSector == nullptr) state.ReadSector = platform::ReadSector;
  // Setting either pointer to nullptr before a reset brings the platform's operation back.
  if (state.WriteSector == nullptr) state.WriteSector = WriteSectorThroughPlatform;
  state.OutputName.clear();
  state.ListingName = "prn";
  state.DependencyName.clear();
  state.MapName.clear();
  state.PictureName.clear();
  // Only the pointers are dropped; the vectors are neither emptied nor freed here.
  state.ProgramCopy = nullptr;
  state.LineStarts = nullptr;
  state.SourceArgument.clear();
  state.GnuErrors = false;
  state.NoWarnings = false;
  state.WarningsAreErrors = false;
  // Counts entries at the front of Labels, so it must return to 0 when that table is cleared.
  state.CommandLineEquates = 0;
  state.WarnedLine = 0;
  state.WarnedMessage.clear();
  state.PendingWarnings.clear();
  state.IncludeFolders.clear();
  state.Outputs.clear();
  state.IncludeNames.clear();
  state.IncludeName.clear();
}

}  // namespace kestral
