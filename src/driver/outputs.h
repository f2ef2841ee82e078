// The files a run writes besides the console: all are named at start-up and
// made known to the file guard before any of them is created, which compares
// them with the inputs and each other (each DBE/DWE file when its line comes).
// After a run that is Done!, the make rule and the map are written when they
// were asked for.
#pragma once

#include <string>

namespace kestral {

/// Fills state.Outputs from the names the start-up chose: the .COM file or the
/// floppy image, the listing, the make rule and the map; stops the run when
/// one of them is a file the run reads or another output.
void NameOutputs();

/// Pass 3 begins: opens every output, the .COM file first, each without
/// emptying it, and compares the file its handle has with every file the run
/// reads and every output opened before it (a clash stops the run, and a file
/// made here is removed again); then empties the .COM file and the listing.
void OpenOutputs();

/// Pass 3 has ended without error: flushes the listing and the .COM file, then,
/// with signals to stop held, writes the make rule and the map, and closes the
/// .COM file or writes the boot sector back last.
void FinishOutputs();

/// Writes the make rule: the program (or the floppy image) depends on the
/// source and every DBE/DWE file; each of those also gets an empty rule, so
/// that a file taken out of the source does not stop make.
void WriteDependencyFile();

/// Writes the map: each label as "AAAA KIND NAME" (KIND code, byte or word),
/// sorted by address and then in the order of the source, then each equate as
/// "     equ  NAME     TEXT".
void WriteMapFile();

}  // namespace kestral
