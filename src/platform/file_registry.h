// The files one run reads and writes. Each is recorded as the run meets it,
// and every output is compared with every input and every other output by
// file identity (device and inode; volume serial and file index on Windows),
// never by name, so that links and other spellings of a name are caught too.
// A file that does not exist yet is compared by the folder and name it would
// get, ignoring the case of a to z, as the case-blind lookup would find it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestral::platform {

/// A file of the run: what it is to the run ("source", "listing") and its name.
struct RunFile {
  std::string role;
  std::string name;
};

/// An output of the run and the file it would overwrite.
struct FileClash {
  RunFile output;
  RunFile other;
};

/// Forgets the files of the run before.
void ForgetRunFiles();

/// Records a file the run reads. Returns the output that is the same file, if any.
std::optional<FileClash> AddRunInput(std::string_view role, const std::string& name);

/// Records a file the run writes, before anything creates, empties or writes
/// it. Returns an input or an earlier output that is the same file, if any. An
/// output of the same role and name as an input is that input written back in
/// place (the boot image) and is not compared with it.
std::optional<FileClash> AddRunOutput(std::string_view role, const std::string& name);

}  // namespace kestral::platform
