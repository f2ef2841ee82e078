// The registry holds names and roles only; each comparison looks at the files
// as they are at that moment, so an output compared before pass 3 and again as
// an include is met is compared with what the names then lead to. A run has a
// handful of outputs, and each input is compared with those alone.
#include "platform/file_registry.h"

#include <unordered_set>
#include <vector>

#include "platform/files.h"

namespace kestral::platform {
namespace {

// Where a name leads, looked up as the reading looks it up (a missing
// component matched ignoring case): the file there, if one exists, and the
// folder and last component under which it is, or would be created.
struct Place {
  bool exists = false;
  FileIdentity file;
  bool folder_exists = false;
  FileIdentity folder;
  std::string folder_name;
  std::string leaf;
};

Place PlaceOf(const std::string& name) {
  Place place;
  std::string path = WhereNameLeads(name);
  place.exists = IdentityOf(path, &place.file);
  std::string_view folder = FolderOf(path);
  // A missing last component leaves the folders unmatched: match them here.
  place.folder_name = folder.empty() ? "." : ResolveFileName(std::string(folder));
  place.leaf = LastComponentOf(path);
  place.folder_exists = IdentityOf(place.folder_name, &place.folder);
  return place;
}

bool SameFile(const Place& a, const Place& b) {
  if (a.exists && b.exists) return a.file == b.file;
  // A name that finds no file finds none either under a name that differs
  // in case only, so a file that exists is not the one it would create.
  if (a.exists || b.exists) return false;
  // Not there yet: the same folder and a name the case-blind lookup takes for it.
  bool same_folder = a.folder_exists && b.folder_exists
                         ? a.folder == b.folder
                         : EqualIgnoringCase(a.folder_name, b.folder_name);
  return same_folder && EqualIgnoringCase(a.leaf, b.leaf);
}

bool Is(const RunFile& file, std::string_view role, const std::string& name) {
  return file.role == role && file.name == name;
}

// A file the run has open, and the identity its handle gives.
struct OpenFile {
  RunFile file;
  FileIdentity identity;
};

struct Registry {
  std::vector<RunFile> inputs;
  std::unordered_set<std::string> input_keys;  // role, a zero byte, name
  std::vector<RunFile> outputs;
  std::vector<OpenFile> open_inputs;
  std::vector<OpenFile> open_outputs;
};

Registry registry;

}  // namespace

void ForgetRunFiles() { registry = Registry{}; }

std::optional<FileClash> AddRunInput(std::string_view role, const std::string& name) {
  const Place place = PlaceOf(name);
  for (const RunFile& output : registry.outputs) {
    if (Is(output, role, name)) continue;  // written back in place
    if (SameFile(PlaceOf(output.name), place)) {
      return FileClash{output, {std::string(role), name}};
    }
  }
  // An output open already is the file its handle has, whatever its name leads to now.
  for (const OpenFile& output : registry.open_outputs) {
    if (Is(output.file, role, name)) continue;
    if (place.exists && place.file == output.identity) {
      return FileClash{output.file, {std::string(role), name}};
    }
  }
  std::string key = std::string(role) + '\0' + name;
  if (registry.input_keys.insert(key).second) registry.inputs.push_back({std::string(role), name});
  return std::nullopt;
}

std::optional<FileClash> AddRunOutput(std::string_view role, const std::string& name) {
  for (const RunFile& output : registry.outputs) {
    if (Is(output, role, name)) return std::nullopt;  // already compared
  }
  RunFile added{std::string(role), name};
  const Place place = PlaceOf(name);
  for (const RunFile& input : registry.inputs) {
    if (Is(input, role, name)) continue;  // written back in place
    if (SameFile(place, PlaceOf(input.name))) return FileClash{added, input};
  }
  for (const RunFile& output : registry.outputs) {
    if (SameFile(place, PlaceOf(output.name))) return FileClash{added, output};
  }
  registry.outputs.push_back(std::move(added));
  return std::nullopt;
}

std::optional<FileClash> AddOpenInput(std::string_view role, const std::string& name,
                                      FileIdentity identity) {
  RunFile added{std::string(role), name};
  for (const OpenFile& output : registry.open_outputs) {
    if (Is(output.file, role, name)) continue;  // written back in place
    if (output.identity == identity) return FileClash{output.file, added};
  }
  registry.open_inputs.push_back({std::move(added), identity});
  return std::nullopt;
}

std::optional<FileClash> AddOpenOutput(std::string_view role, const std::string& name,
                                       FileIdentity identity) {
  RunFile added{std::string(role), name};
  for (const OpenFile& input : registry.open_inputs) {
    if (Is(input.file, role, name)) continue;  // written back in place
    if (input.identity == identity) return FileClash{added, input.file};
  }
  for (const RunFile& input : registry.inputs) {
    if (Is(input, role, name)) continue;
    FileIdentity now;
    if (IdentityOf(WhereNameLeads(input.name), &now) && now == identity) {
      return FileClash{added, input};
    }
  }
  for (const OpenFile& output : registry.open_outputs) {
    if (output.identity == identity) return FileClash{added, output.file};
  }
  registry.open_outputs.push_back({std::move(added), identity});
  return std::nullopt;
}

bool IsRunFile(const FileIdentity& identity) {
  for (const auto* list : {&registry.inputs, &registry.outputs}) {
    for (const RunFile& file : *list) {
      FileIdentity other;
      if (IdentityOf(WhereNameLeads(file.name), &other) && other == identity) return true;
    }
  }
  // And the files open now, by the identity their handles had when opened.
  for (const auto* list : {&registry.open_inputs, &registry.open_outputs}) {
    for (const OpenFile& file : *list) {
      if (file.identity == identity) return true;
    }
  }
  return false;
}

}  // namespace kestral::platform
