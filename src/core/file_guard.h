// No run writes a file it reads: every file the run reads or writes is made
// known here, by its role and name, before anything is written. An output is
// made known before it is created, emptied or written, an input as it is met,
// and a clash stops the run before the output is touched.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"

namespace kestral {

/// The run reads `name`, the `role` of which ("source", "include file") the
/// message names; stops the run when an output made known is that file.
void RegisterInput(std::string_view role, const std::string& name);

/// The run will write `name`; stops the run when it is a file the run reads, or
/// another output. One call for each output, before anything writes it.
void RegisterOutput(std::string_view role, const std::string& name);

/// The run has `name` open for reading, as the file `identity` names; stops the
/// run when an output open for writing is that file.
void RegisterOpenInput(std::string_view role, const std::string& name,
                       platform::FileIdentity identity);

/// The run has opened `name` for writing, and its handle names the file
/// `identity`; stops the run when that is a file the run reads or another
/// output, before anything in it is emptied or written.
void RegisterOpenOutput(std::string_view role, const std::string& name,
                        platform::FileIdentity identity);

/// Stops the run, when a make rule is asked for, if `name` holds what make
/// cannot read in a rule however it is quoted: a line end, a ";" (the start of
/// a recipe), a "=" (an assignment) or a "|" (the start of order-only names).
void CheckNameForMakeRule(const std::string& name);

/// Notes a DBE or DWE file read by pass 3, under the name found on the disk,
/// for the make rule (driver/outputs.h).
void NoteIncludeFile(const std::string& name);

}  // namespace kestral
