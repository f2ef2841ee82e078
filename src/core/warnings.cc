// The warning line and the place it names; the triggers are where the work
// that finds them is done (a number cut, a lone word, a far transfer).
#include "core/warnings.h"

#include "core/assembly_state.h"
#include "core/errors.h"
#include "platform/console.h"
#include "platform/files.h"

namespace kestral {

std::string SourcePlace() {
  // The name of the file as it is on the disk, which an editor can open: the
  // source may have been found with .ASM added or with its letters' case
  // ignored (`t` finds t.asm).
  std::string place =
      state.SourceOpen ? platform::ResolveFileName(state.SourceName) : state.SourceArgument;
  if (state.SourceOpen && state.LineNumber > 0) {
    place += ':';
    place += std::to_string(state.LineNumber);
  }
  return place;
}

void Warn(std::string_view message) {
  // Pass 2 reads some values ahead of pass 3, which gives their warnings.
  if (state.Pass == 2) current.WarningWithheld = true;
  if (state.Pass != 3 || state.NoWarnings) return;
  // A number may be read more than once for one line.
  if (state.LineNumber == state.WarnedLine && message == state.WarnedMessage) return;
  state.WarnedLine = state.LineNumber;
  state.WarnedMessage = message;
  if (state.WarningsAreErrors) ReportError(std::string(message));
  state.PendingWarnings.push_back(SourcePlace() + ": warning: " + std::string(message));
  state.PendingWarnings.emplace_back(current.Fields.LineText);
}

void FlushWarnings() {
  for (const std::string& line : state.PendingWarnings) platform::ConsoleWriteErrorLine(line);
  state.PendingWarnings.clear();
}

}  // namespace kestral
