// The outputs are named in one list and each is made known to the file guard
// as it is named, so a link, "./", another case of the letters or two names of
// one new file are all caught by the one identity check of the host layer.
#include "driver/outputs.h"

#include <algorithm>
#include <vector>

#include "core/assembly_state.h"
#include "core/file_guard.h"
#include "core/hex_text.h"
#include "driver/error_report.h"
#include "platform/disk.h"
#include "platform/failures.h"
#include "platform/files.h"

namespace kestral {
namespace {

// A name as make reads it in a rule: blanks, "#" and "$" quoted.
std::string MakeWord(const std::string& name) {
  std::string word;
  for (char c : name) {
    if (c == ' ' || c == '\t' || c == '#') word += '\\';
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

}  // namespace

void NameOutputs() {
  state.Outputs.clear();
  if (state.BootSectorMode) {
    AddOutput("disk image", platform::DriveImageName(state.BootDrive));
  } else {
    AddOutput("output file", state.OutputName);
  }
  if (state.ListingEnabled) AddOutput("listing", state.ListingName);
  if (!state.DependencyName.empty()) AddOutput("make rule", state.DependencyName);
  if (!state.MapName.empty()) AddOutput("map", state.MapName);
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
  platform::ByteWriter file;
  file.Create(state.DependencyName, site::kDependencyCreate, site::kDependencyWrite);
  file.Write(rule);
  file.Close();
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
  platform::ByteWriter file;
  file.Create(state.MapName, site::kMapCreate, site::kMapWrite);
  for (const LabelEntry* entry : labels) {
    file.Write(HexWord(entry->address) + " " + std::string(KindWord(entry->kind)) + " " +
               std::string(entry->Name()) + "\n");
  }
  for (const LabelEntry* entry : equates) {
    std::string name(entry->Name());
    name.resize(kLabelNameLimit, ' ');
    file.Write("     equ  " + name + " " + std::string(state.Labels.EquateText(*entry)) + "\n");
  }
  file.Close();
}

}  // namespace kestral
