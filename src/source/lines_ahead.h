// Reading ahead: while a pass runs, up to three threads read and split the
// source's lines, a few hundred ahead of the pass, and ReadSourceLine takes
// them in order, with the fields, kinds and errors that reading them in turn
// would give. In passes 2 and 3 the readers also take the pass's steps on the
// operands and analyse the memory operands. In pass 1 they do not look at the label table; in passes 2 and 3
// they only read it, and the passes change nothing in it that they look at:
// pass 2 only places labels, and the readers look at addresses only in pass 3.
#pragma once

#include <cstdint>
#include <memory>

#include "operands/memory_operands.h"
#include "platform/worker.h"

namespace kestral {

/// The steps the readers take beside the split: none (pass 1, or pass 2 of a
/// source without labels), pass 2's marking of label references, or pass 3's
/// resolving of them, each with the classing of the operands.
enum class OperandSteps : std::uint8_t { kNone, kMark, kResolve };

class LinesAhead {
 public:
  /// Starts reading ahead from the source's next line, for the pass as the
  /// state names it, when reading ahead is allowed, the source has at least
  /// the least number of lines (in passes 2 and 3, as pass 1 counted them;
  /// pass 1 itself starts reading ahead after that many), and the machine has
  /// a processor to spare; otherwise ReadSourceLine reads in turn.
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

  /// True when the readers took the pass's steps on the operands of the line
  /// taken last (the label references rewritten, the operands classified),
  /// and the state has their outcome; a failure they met is raised here, at
  /// the place the pass takes these steps. False when the pass takes them.
  static bool TookOperandSteps() { return running_ != nullptr && running_->StepsTaken(); }

  /// On by default; tests turn it off to compare it with reading in turn.
  static void Allow(bool allowed) { allowed_ = allowed; }

  /// Below this many lines (as pass 1 counted them) the start of the thread
  /// and the handing over cost about what they save, so the lines are read in
  /// turn; tests set 0 to read ahead any source.
  static constexpr std::int64_t kLeastLines = 50000;
  static void SetLeastLines(std::int64_t lines) { least_lines_ = lines; }
  static std::int64_t LeastLines() { return least_lines_; }

  /// More readers than this would wait for the pass.
  static constexpr unsigned kMostReaders = 3;

 private:
  class Queue;
  static void Produce(void* queue);
  bool StepsTaken();

  static inline LinesAhead* running_ = nullptr;
  static inline bool allowed_ = true;
  static inline std::int64_t least_lines_ = kLeastLines;
  std::unique_ptr<Queue> queue_;
  const void* head_ = nullptr;  // of the line taken last
  MemoryOperandHint hints_[2];  // of its operands
  platform::Worker workers_[kMostReaders];
  unsigned started_ = 0;
};

}  // namespace kestral
