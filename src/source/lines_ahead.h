// Reading ahead: while pass 2 or 3 runs, a second thread reads and splits the
// source's lines, up to a few hundred ahead of the pass, and ReadSourceLine
// takes them from it in order, with the fields, kinds and errors that reading
// them in turn would give. The split only reads the label table, and these
// passes change nothing in it that a split looks at: they only place labels.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/worker.h"

namespace kestral {

class LinesAhead {
 public:
  /// Starts reading ahead from the source's next line, for the pass as the
  /// state names it, when reading ahead is allowed, the source has at least
  /// the least number of lines, and the machine has a processor to spare;
  /// otherwise ReadSourceLine reads in turn.
  LinesAhead();
  /// Stops the reading and waits for it; the source is the pass's again.
  ~LinesAhead();
  LinesAhead(const LinesAhead&) = delete;
  LinesAhead& operator=(const LinesAhead&) = delete;

  /// The one that reads for the pass now, or nullptr.
  static LinesAhead* Running() { return running_; }
  /// Puts the next line into the state, as ReadSourceLine would have read it.
  void TakeLine();
  /// True when the line taken last was the source's last.
  bool AtEnd();

  /// On by default; tests turn it off to compare it with reading in turn.
  static void Allow(bool allowed) { allowed_ = allowed; }

  /// Below this many lines (as pass 1 counted them) the start of the thread
  /// and the handing over cost about what they save, so the lines are read in
  /// turn; tests set 0 to read ahead any source.
  static constexpr std::int64_t kLeastLines = 50000;
  static void SetLeastLines(std::int64_t lines) { least_lines_ = lines; }

 private:
  class Queue;
  static void Produce(void* queue);

  static inline LinesAhead* running_ = nullptr;
  static inline bool allowed_ = true;
  static inline std::int64_t least_lines_ = kLeastLines;
  std::unique_ptr<Queue> queue_;
  platform::Worker worker_;
};

}  // namespace kestral
