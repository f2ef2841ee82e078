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

#include "platform/files.h"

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

/// Records a file the run has open for reading (the source, the boot image)
/// by the identity of its handle. Returns an output open for writing that is
/// that file, if any.
std::optional<FileClash> AddOpenInput(std::string_view role, const std::string& name,
                                      FileIdentity identity);

/// Records an output now open for writing, by the identity of its handle, before
/// anything in it is emptied or written. Returns the input (as it was opened,
/// or where its name leads now) or the output opened before that is that file,
/// if any. This comparison decides: a link made since the names were compared
/// cannot redirect the write.
std::optional<FileClash> AddOpenOutput(std::string_view role, const std::string& name,
                                       FileIdentity identity);

/// True when `identity` is a file the run reads or writes, as the names
/// recorded lead now: a program run by --run may not write it.
bool IsRunFile(const FileIdentity& identity);

}  // namespace kestral::platform
