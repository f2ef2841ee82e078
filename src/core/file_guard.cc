// The comparison itself, by file identity, is the host layer's; here a clash
// becomes the assembly error that names both files.
#include "core/file_guard.h"

#include <algorithm>
#include <optional>

#include "core/assembly_state.h"
#include "core/errors.h"
#include "platform/file_registry.h"
#include "platform/files.h"

namespace kestral {
namespace {

void RefuseClash(const std::optional<platform::FileClash>& clash) {
  if (!clash) return;
  const platform::RunFile& out = clash->output;
  const platform::RunFile& other = clash->other;
  ReportError("The " + out.role + " " + out.name + " would overwrite the " + other.role + " " + other.name);
}

}  // namespace

void RegisterInput(std::string_view role, const std::string& name) {
  RefuseClash(platform::AddRunInput(role, name));
}

void RegisterOutput(std::string_view role, const std::string& name) {
  RefuseClash(platform::AddRunOutput(role, name));
}

void RegisterOpenInput(std::string_view role, const std::string& name,
                       platform::FileIdentity identity) {
  RefuseClash(platform::AddOpenInput(role, name, identity));
}

void RegisterOpenOutput(std::string_view role, const std::string& name,
                        platform::FileIdentity identity) {
  RefuseClash(platform::AddOpenOutput(role, name, identity));
}

void CheckNameForMakeRule(const std::string& name) {
  if (state.DependencyName.empty()) return;
  if (name.find_first_of("\r\n") != std::string::npos) {
    ReportError("The make rule cannot name a file whose name holds a line end: " + name);
  }
  const std::size_t at = name.find_first_of(";=|");
  if (at != std::string::npos) {
    ReportError("The make rule cannot name a file whose name holds the character " +
                std::string(1, name[at]) + ": " + name);
  }
}

void NoteIncludeFile(const std::string& name) {
  std::string found = platform::ResolveFileName(name);
  auto& names = state.IncludeNames;
  if (std::find(names.begin(), names.end(), found) == names.end()) names.push_back(found);
}

}  // namespace kestral
