// The outputs are named in one list and each is made known to the file guard
// as it is named, so a link, "./", another case of the letters or two names of
// one new file are all caught by the one identity check of the host layer.
#include "driver/outputs.h"

#include <algorithm>
#include <vector>

#include "core/assembly_state.h"
#include "core/errors.h"
#include "core/file_guard.h"
#include "core/hex_text.h"
#include "driver/error_report.h"
#include "output/boot_image.h"
#include "output/code_target.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "platform/failures.h"
#include "platform/files.h"

namespace kestral {
namespace {

// A name as make reads it in a rule: blanks, "#", ":" and "$" quoted. What
// cannot be quoted is refused before any file is written (CheckNameForMakeRule).
std::string MakeWord(const std::string& name) {
  std::string word;
  for (char c : name) {
    if (c == ' ' || c == '\t' || c == '#' || c == ':') word += '\\';
    if (c == '$') word += '$';
    word += c;
  }
  return word;
}

std::string_view KindWord(LabelKind kind) {
  switch (kind) {
    case LabelKind::CodeLabel:
      return "code";
    case LabelKind::ByteData:
      return "byte";
    case LabelKind::WordData:
      return "word";
    case LabelKind::EquateLabel:
      return "equ ";
  }
  return "?   ";
}

void AddOutput(std::string_view role, const std::string& name) {
  RegisterOutput(role, name);
  state.Outputs.push_back(name);
}

// Opens an output that is written after pass 3 as well as those of pass 3,
// so that each is known to be no other file of the run before any is written.
void OpenOutput(platform::ByteWriter& file, std::string_view role, const std::string& name,
                std::uint32_t create_site, std::uint32_t write_site) {
  file.Open(name, create_site, write_site);
  RegisterOpenOutput(role, name, file.Identity());
}

// Empties the file opened before and writes `text` into it.
void WriteWhole(platform::ByteWriter& file, std::string_view text) {
  file.Empty();
  file.Write(text);
  file.Close();
}

}  // namespace

void NameOutputs() {
  state.Outputs.clear();
  if (state.BootSectorMode) {
    const std::string image = platform::DriveImageName(state.BootDrive);
    AddOutput("disk image", image);
    // The image is written back through the handle it was read from.
    platform::FileIdentity identity;
    if (platform::DriveImageIdentity(&identity)) RegisterOpenOutput("disk image", image, identity);
  } else {
    AddOutput("output file", state.OutputName);
  }
  if (state.ListingEnabled) AddOutput("listing", state.ListingName);
  if (!state.DependencyName.empty()) AddOutput("make rule", state.DependencyName);
  if (!state.MapName.empty()) AddOutput("map", state.MapName);
  if (!state.PictureName.empty()) AddOutput("picture", state.PictureName);
  CheckNameForMakeRule(state.Outputs.front());
  CheckNameForMakeRule(platform::ResolveFileName(state.SourceName));
}

void OpenOutputs() {
  if (state.BeforeOutputsOpen != nullptr) state.BeforeOutputsOpen();
  ChosenTarget().Open();
  if (!state.BootSectorMode) {
    RegisterOpenOutput("output file", state.OutputName, state.Output.Identity());
  }
  if (state.ListingEnabled) {
    OpenOutput(state.Listing, "listing", state.ListingName, site::kListingOpen,
               site::kListingWrite);
  }
  if (!state.DependencyName.empty()) {
    OpenOutput(state.DependencyFile, "make rule", state.DependencyName, site::kDependencyCreate,
               site::kDependencyWrite);
  }
  if (!state.MapName.empty()) {
    OpenOutput(state.MapFile, "map", state.MapName, site::kMapCreate, site::kMapWrite);
  }
  if (!state.PictureName.empty()) {
    OpenOutput(state.PictureFile, "picture", state.PictureName, site::kPictureCreate,
               site::kPictureWrite);
  }
  // Every output is open and none is a file the run reads: now pass 3 empties
  // its own, and the make rule and the map stay as they are until pass 3 is done.
  if (!state.BootSectorMode) state.Output.Empty();
  if (state.ListingEnabled) state.Listing.Empty();
}

void FinishOutputs() {
  // These may wait for a FIFO's reader, and a signal to stop ends the wait.
  if (state.ListingEnabled) state.Listing.Flush();
  ChosenTarget().Flush();
  // From here on the run is stopped before any of the final writes or not at
  // all, so that its exit code says what is on the disk.
  platform::HoldStops();
  // The boot sector goes last: a make rule or a map that the disk does not take
  // stops the run while the image is still as it was. A sector changed under
  // the run stops it before either is written.
  if (state.BootSectorMode) CheckBootSectorUnchanged();
  WriteDependencyFile();
  WriteMapFile();
  ChosenTarget().Close();
}

void WriteDependencyFile() {
  if (state.DependencyName.empty()) return;
  std::string rule = MakeWord(state.Outputs.front()) + ":";
  std::vector<std::string> inputs = {platform::ResolveFileName(state.SourceName)};
  inputs.insert(inputs.end(), state.IncludeNames.begin(), state.IncludeNames.end());
  for (const std::string& input : inputs) {
    rule += ' ';
    rule += MakeWord(input);
  }
  rule += '\n';
  for (const std::string& include : state.IncludeNames) {
    rule += '\n';
    rule += MakeWord(include);
    rule += ":\n";
  }
  WriteWhole(state.DependencyFile, rule);
}

void WriteMapFile() {
  if (state.MapName.empty()) return;
  std::vector<const LabelEntry*> labels, equates;
  for (std::size_t i = 0; i < state.Labels.Size(); ++i) {
    const LabelEntry& entry = state.Labels[i];
    (entry.kind == LabelKind::EquateLabel ? equates : labels).push_back(&entry);
  }
  std::stable_sort(labels.begin(), labels.end(), [](const LabelEntry* a, const LabelEntry* b) {
    return a->address < b->address;
  });
  std::string map;
  for (const LabelEntry* entry : labels) {
    map += HexWord(entry->address) + " " + std::string(KindWord(entry->kind)) + " " +
           std::string(entry->Name()) + "\n";
  }
  for (const LabelEntry* entry : equates) {
    // The names stand in a column of 8, or as long as the name is.
    std::string name(entry->Name());
    if (name.size() < kPackedNameLength) name.resize(kPackedNameLength, ' ');
    map += "     equ  " + name + " " + std::string(state.Labels.EquateText(*entry)) + "\n";
  }
  WriteWhole(state.MapFile, map);
}

}  // namespace kestral
