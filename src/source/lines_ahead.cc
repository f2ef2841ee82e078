// The lines pass from the readers to the pass through a ring of batches. A
// reader takes the source for one batch at a time, in turn with the others:
// it reads up to 64 lines into a buffer of its own and gives the source on;
// then, while the next reader reads, it splits them into the batch's slots
// and takes the pass's steps on their operands, and works out their memory
// operands, which the pass's analysis then takes as they come.
// A slot holds a line packed: a head of 32 bytes, the line's text, and only
// those operands that are not the text's own (an equate's text put in, a
// label reference rewritten), so that most lines cost the pass one cache line
// from another processor. Each batch is handed over with one release store,
// and the pass gives batches back with another. A batch ends after the line
// whose reading, splitting or steps failed, and the pass meets that failure
// when it comes to that line and step, as it would have reading in turn.
#include "source/lines_ahead.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>

#include "assembly_state.h"
#include "labels/label_references.h"
#include "operands/memory_operands.h"
#include "operands/operand_kinds.h"
#include "platform/console.h"
#include "source/line_reader.h"
#include "source/tables.h"

namespace kestral {

namespace {

struct LineHead {
  const WordByteRow* row;
  // The index slots the operands' lookups read first.
  std::uint32_t slots[2] = {LabelTable::kNoSlot, LabelTable::kNoSlot};
  std::uint16_t first_length;
  std::uint16_t second_length;
  std::uint8_t text_length;
  std::uint8_t label_at, label_length;
  std::uint8_t mnemonic_at, mnemonic_length;
  std::uint8_t first_at, second_at;  // in the text, for an operand that is its own
  InstructionClass klass;
  std::uint8_t flags;
  OperandKind first_kind, second_kind;  // with kOperandSteps
  // With kPlainLines the lines counted; with kOperandSteps the memory
  // operands worked out, whose hints follow the OFFSET( operands.
  std::uint8_t count;
};
static_assert(sizeof(LineHead) <= 32);

enum : std::uint8_t {
  kEndsOutput = 1,     // the "-" line
  kOperandSteps = 2,   // the operands are rewritten and classified
  kFirstApart = 4,     // the first operand follows the text
  kSecondApart = 8,    // the second operand follows it
  kFailed = 16,        // reading or splitting the line failed
  kStepFailed = 32,    // with kOperandSteps: a step failed
  kOffsetsApart = 64,  // the OFFSET( operands kept follow the operands
  kPlainLines = 128,   // pass 1: a count of lines without a label, not a line
};

// What follows a batch's last line.
enum class After : std::uint8_t {
  kMore,         // more lines, or at least a look for them
  kSourceEnds,   // no line
  kFailedAtEnd,  // looking for the next line failed
};

constexpr std::size_t kHeadRoom = 32;
// A memory operand's analysis as it crosses: which operand, what holds, the
// address code, the displacement and the direct address.
struct PackedHint {
  std::uint8_t second;  // 1 for the second operand
  std::uint8_t holds;   // kAnalysed, kSetsDisplacement, kHasDirect, kWide
  std::uint8_t address_code;
  std::uint8_t unused;
  std::uint16_t displacement;
  std::uint16_t direct;
};
static_assert(sizeof(PackedHint) == 8);
enum : std::uint8_t { kAnalysed = 1, kSetsDisplacement = 2, kHasDirect = 4, kWide = 8 };

// The head, a text of 255, two operands of 256 at most, two OFFSET( operands
// kept, each after its length, and two hints, in whole cache lines.
constexpr std::size_t kSlotSize =
    (kHeadRoom + 255 + 2 * 256 + 2 * (2 + 256) + 2 * sizeof(PackedHint) + 63) / 64 * 64;

// Asks for a cache line that is about to be written, to be held alone: the
// other processor's copy is given up now rather than at the write. Processors
// of x86-64 without the instruction take it as no operation.
inline void FetchForWriting(const void* at) {
#if defined(__x86_64__)
  asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(at)));
#else
  __builtin_prefetch(at, 1);
#endif
}

struct alignas(64) Slot {
  unsigned char bytes[kSlotSize];
};

constexpr std::uint32_t kBatchLines = 64;

// What the pass learns of a batch with one load: the batch's number + 1 once
// it is handed over, its count of slots and what follows its last line.
constexpr std::uint64_t Done(std::uint64_t number, std::uint32_t count, After after) {
  return (number + 1) << 16 | std::uint64_t{count} << 8 | static_cast<std::uint64_t>(after);
}

struct Batch {
  std::array<Slot, kBatchLines> slots;
  std::exception_ptr error;  // of its failed line, or of the look past its last
  alignas(64) std::atomic<std::uint64_t> done{0};
};

// A reader's lines between reading and splitting: their texts one after the
// other, followed by room that a scan may read.
struct ReadLines {
  std::array<char, kBatchLines * kLineLimit + 64> text;
  std::array<std::uint16_t, kBatchLines> at;
  std::array<std::uint8_t, kBatchLines> length;
  std::uint32_t count = 0;
  bool failed = false;  // reading the last line failed
  After after = After::kMore;
  std::exception_ptr error;
};

// A reader's own room for splitting a line and taking the steps on its operands.
struct ReaderRoom {
  LineFields fields;
  std::array<std::string, 2> offsets;  // the OFFSET( operands in brackets kept
  std::string memory;                  // for the memory operands' analysis
  std::array<PackedHint, 2> hints;     // what that analysis gave
};

}  // namespace

class LinesAhead::Queue {
 public:
  static constexpr std::uint64_t kBatches = 8;
  static constexpr std::uint32_t kFetchAhead = 8;

  Queue(SplitMode mode, OperandSteps steps, int pass) : mode_(mode), steps_(steps), pass_(pass) {}

  // A reading thread.
  void Produce() {
    ReaderRoom room;
    ReadLines lines;
    for (;;) {
      const std::uint64_t number = tickets_.fetch_add(1, std::memory_order_relaxed);
      unsigned steps = 0;
      while (turn_.load(std::memory_order_acquire) != number) {
        if (stop_.load(std::memory_order_relaxed)) return;
        platform::WaitStep(steps);
      }
      if (over_) {
        turn_.store(number + 1, std::memory_order_release);
        return;
      }
      Read(lines, number == 0);
      const bool last = lines.failed || lines.after != After::kMore;
      if (last) over_ = true;
      turn_.store(number + 1, std::memory_order_release);

      Batch& batch = batches_[number % kBatches];
      steps = 0;
      while (freed_.load(std::memory_order_acquire) + kBatches <= number) {
        if (stop_.load(std::memory_order_relaxed)) return;
        platform::WaitStep(steps);
      }
      std::uint32_t count = 0;
      After after = lines.after;
      const bool failed = Split(lines, batch, room, count, after);
      batch.done.store(Done(number, count, after), std::memory_order_release);
      if (last || failed) return;
    }
  }

  // The pass: the next line, valid until the next Take.
  const LineHead& Take() {
    if (next_ >= count_) Enter();
    const std::uint32_t at = next_++;
    if (at == 0) {
      // Every batch before this one is done with.
      freed_.store(entered_ - 1, std::memory_order_release);
    }
    if (at + kFetchAhead < count_) {
      FetchToRead(at + kFetchAhead);
    } else if (!next_fetched_) {
      // The next batch's first lines are fetched before the pass comes to
      // them, once its reader has handed it over.
      const Batch& next = batches_[entered_ % kBatches];
      if ((next.done.load(std::memory_order_relaxed) >> 16) == entered_ + 1) {
        next_fetched_ = true;
        for (std::uint32_t i = 0; i < kFetchAhead; ++i) FetchToRead(next, i);
      }
    }
    if (at + kFetchAhead / 2 < count_) {
      // By now that line's head has come over.
      const LineHead& later = HeadOf(at + kFetchAhead / 2);
      state.Labels.FetchSlot(later.slots[0]);
      state.Labels.FetchSlot(later.slots[1]);
    }
    if (at + kFetchAhead / 4 < count_) {
      // And by now its index slots.
      const LineHead& later = HeadOf(at + kFetchAhead / 4);
      state.Labels.FetchEntry(later.slots[0]);
      state.Labels.FetchEntry(later.slots[1]);
    }
    return HeadOf(at);
  }

  // True when no line follows the one taken last.
  bool AtEnd() {
    if (next_ < count_) return false;
    for (;;) {
      if (after_ == After::kFailedAtEnd) std::rethrow_exception(current_->error);
      if (after_ == After::kSourceEnds) return true;
      // The next batch tells; the line taken last stays where it is until the
      // next Take gives its batch back.
      Enter();
      if (count_ > 0) return false;
    }
  }

  const std::exception_ptr& Error() const { return current_->error; }

  void Stop() { stop_.store(true, std::memory_order_relaxed); }

 private:
  // Waits for the next batch and makes it the current one.
  void Enter() {
    Batch& batch = batches_[entered_ % kBatches];
    unsigned steps = 0;
    std::uint64_t done;
    while (((done = batch.done.load(std::memory_order_acquire)) >> 16) != entered_ + 1) {
      platform::WaitStep(steps);
    }
    ++entered_;
    current_ = &batch;
    count_ = static_cast<std::uint32_t>(done >> 8 & 0xFF);
    after_ = static_cast<After>(done & 0xFF);
    next_ = 0;
    if (!next_fetched_) {
      for (std::uint32_t i = 0; i < count_ && i < kFetchAhead; ++i) FetchToRead(i);
    }
    // Whether the next batch is handed over is asked later in this one.
    __builtin_prefetch(&batches_[entered_ % kBatches].done);
    next_fetched_ = false;
  }

  // The lines from the source's next one on, up to a batch, into `lines`. The
  // reading stops early when the next line may have to wait for the file (a
  // pipe, a terminal), so that the pass does not wait as long for those read.
  void Read(ReadLines& lines, bool first) {
    lines.count = 0;
    lines.failed = false;
    lines.after = After::kMore;
    lines.error = nullptr;
    std::size_t used = 0;
    while (lines.count < kBatchLines) {
      if (lines.count > 0 && state.Source.BufferedLength() <= kLineLimit + 1) return;
      // The pass itself looked for the first line before it started reading ahead.
      if (!first || lines.count > 0) {
        try {
          if (state.Source.AtEnd()) {
            lines.after = After::kSourceEnds;
            return;
          }
        } catch (...) {
          lines.error = std::current_exception();
          lines.after = After::kFailedAtEnd;
          return;
        }
      }
      std::string_view line;
      try {
        line = state.Source.ReadLine(kLineLimit);
      } catch (...) {
        lines.error = std::current_exception();
        lines.failed = true;
        lines.at[lines.count] = static_cast<std::uint16_t>(used);
        lines.length[lines.count] = 0;
        ++lines.count;
        return;
      }
      std::memcpy(lines.text.data() + used, line.data(), line.size());
      lines.at[lines.count] = static_cast<std::uint16_t>(used);
      lines.length[lines.count] = static_cast<std::uint8_t>(line.size());
      used += line.size();
      ++lines.count;
    }
  }

  // The index slot that the operand's lookup reads first: of the operand as a
  // name, or of the name in its OFFSET( term.
  static std::uint32_t SlotToFetch(std::string_view operand) {
    const std::uint32_t slot = state.Labels.SlotToFetch(operand);
    if (slot != LabelTable::kNoSlot || !ContainsOffsetTerm(operand)) return slot;
    const std::size_t open = operand.find("OFFSET(") + 7;
    const std::size_t close = operand.find(')', open);
    if (close == std::string_view::npos) return slot;
    return state.Labels.SlotToFetch(operand.substr(open, close - open));
  }

  // Splits the lines read into the batch's slots and gives in `count` the
  // slots filled; true when a line failed, which is then the batch's last.
  // In pass 1, lines without a label go over as a count of them, as the pass
  // only counts them.
  bool Split(const ReadLines& lines, Batch& batch, ReaderRoom& room, std::uint32_t& count,
             After& after) {
    LineFields& f = room.fields;
    const bool count_plain = mode_.labels_only;
    for (std::uint32_t i = 0; i < lines.count && i < 4; ++i) FetchToWrite(batch.slots[i]);
    batch.error = lines.error;
    std::uint32_t made = 0;
    LineHead* plain = nullptr;  // the count of label-less lines being made
    for (std::uint32_t i = 0; i < lines.count; ++i) {
      if (made + 4 < kBatchLines) FetchToWrite(batch.slots[made + 4]);
      auto new_head = [&]() -> LineHead& { return *new (batch.slots[made].bytes) LineHead{}; };
      count = made + 1;
      if (lines.failed && i + 1 == lines.count) {
        // Reading the line failed: the pass meets the failure at its turn.
        new_head().flags = kFailed;
        return true;
      }
      LineKinds kinds;
      try {
        SplitLineInto(f, kinds, std::string_view(lines.text.data() + lines.at[i], lines.length[i]),
                      mode_);
      } catch (...) {
        batch.error = std::current_exception();
        after = After::kMore;
        Pack(new_head(), room, kinds, true);
        return true;
      }
      if (count_plain && f.Label.empty()) {
        if (plain != nullptr) {
          ++plain->count;
          continue;
        }
        plain = &new_head();
        plain->flags = kPlainLines;
        plain->count = 1;
        ++made;
        continue;
      }
      plain = nullptr;
      LineHead& head = new_head();
      if (steps_ != OperandSteps::kNone && !TakeSteps(head, room, kinds, batch.error)) {
        after = After::kMore;
        Pack(head, room, kinds, false);
        return true;
      }
      Pack(head, room, kinds, false);
      ++made;
    }
    count = made;
    return false;
  }

  // The pass's steps on the operands, as the pass would take them after the
  // line's split: false when one failed, with its failure in `error`.
  bool TakeSteps(LineHead& head, ReaderRoom& room, LineKinds& kinds, std::exception_ptr& error) {
    LineFields& f = room.fields;
    room.offsets[0].clear();
    room.offsets[1].clear();
    const OperandStatement statement{kinds.klass, f.Mnemonic, room.offsets};
    const std::size_t first_length = f.FirstOperand.size();
    const std::size_t second_length = f.SecondOperand.size();
    head.flags = kOperandSteps;
    try {
      if (steps_ == OperandSteps::kMark) {
        // Only the labels' kinds are looked at, which pass 2 does not change.
        MarkLabelReferenceOf(f.SecondOperand, statement);
        MarkLabelReferenceOf(f.FirstOperand, statement);
        ClassifyOperandsOf(f.FirstOperand, f.SecondOperand, head.first_kind, head.second_kind);
      } else {
        // The labels are placed: their addresses no longer change.
        ResolveLabelReferenceOf(f.SecondOperand, statement);
        ResolveLabelReferenceOf(f.FirstOperand, statement);
        ClassifyOperandsOf(f.FirstOperand, f.SecondOperand, head.first_kind, head.second_kind);
        if (kinds.klass == InstructionClass::StackOp) {
          ResolveLabelReferenceOf(f.FirstOperand, statement);
        }
      }
    } catch (...) {
      // The pass meets the failure after the steps before these; the
      // operands go over as the failed step left them.
      error = std::current_exception();
      head.flags = kOperandSteps | kStepFailed;
      kinds.first_replaced = true;
      kinds.second_replaced = true;
      return false;
    }
    // An operand the steps changed goes over apart from the text.
    auto changed = [&](const std::string& operand, std::size_t length, std::uint8_t at) {
      return operand.size() != length ||
             std::memcmp(operand.data(), f.LineText.data() + at, length) != 0;
    };
    if (!kinds.first_replaced && changed(f.FirstOperand, first_length, kinds.first_at)) {
      kinds.first_replaced = true;
    }
    if (!kinds.second_replaced && changed(f.SecondOperand, second_length, kinds.second_at)) {
      kinds.second_replaced = true;
    }
    if (!room.offsets[0].empty()) head.flags |= kOffsetsApart;
    // The memory operands are worked out for the pass, which takes what it
    // asks about from here. A failure is left to the pass, which meets it at
    // its own turn.
    head.count = 0;
    auto hint = [&](const std::string& operand, std::uint8_t second, bool wide) {
      if (!IsBracketed(operand)) return;
      PackedHint& packed = room.hints[head.count++];
      packed = PackedHint{second, 0, 0, 0, 0, 0};
      const MemoryOperandContext context{pass_, room.offsets, room.memory};
      try {
        const MemoryOperandAnalysis analysis = AnalyseMemoryOperandOf(operand, wide, context);
        packed.holds =
            kAnalysed | (wide ? kWide : 0) | (analysis.sets_displacement ? kSetsDisplacement : 0);
        packed.address_code = analysis.address_code;
        packed.displacement = analysis.displacement;
        if (analysis.address_code == 6) {
          packed.direct = DirectAddressOf(operand, context);
          packed.holds |= kHasDirect;
        }
      } catch (...) {
      }
    };
    // A stack operation's memory operand always takes a 16-bit displacement.
    hint(f.FirstOperand, 0, kinds.klass == InstructionClass::StackOp);
    hint(f.SecondOperand, 1, false);
    return true;
  }

  // The line into its slot; the head's flags and kinds from the operand steps stay.
  void Pack(LineHead& head, const ReaderRoom& room, const LineKinds& kinds, bool failed) {
    const LineFields& f = room.fields;
    const char* text = f.LineText.data();
    auto at = [&](std::string_view part) {
      return static_cast<std::uint8_t>(part.empty() ? 0 : part.data() - text);
    };
    head.row = kinds.row;
    head.klass = kinds.klass;
    head.text_length = static_cast<std::uint8_t>(f.LineText.size());
    unsigned char* out = reinterpret_cast<unsigned char*>(&head) + kHeadRoom;
    std::memcpy(out, text, f.LineText.size());
    out += f.LineText.size();
    if (failed) {
      head.flags = kFailed;
      return;
    }
    head.label_at = at(f.Label);
    head.label_length = static_cast<std::uint8_t>(f.Label.size());
    head.mnemonic_at = at(f.Mnemonic);
    head.mnemonic_length = static_cast<std::uint8_t>(f.Mnemonic.size());
    head.first_length = static_cast<std::uint16_t>(f.FirstOperand.size());
    head.second_length = static_cast<std::uint16_t>(f.SecondOperand.size());
    head.first_at = kinds.first_at;
    head.second_at = kinds.second_at;
    head.flags |= kinds.ends_output ? kEndsOutput : 0;
    auto apart = [&](const std::string& operand, bool replaced, std::uint8_t flag) {
      if (!replaced) return;
      head.flags |= flag;
      std::memcpy(out, operand.data(), operand.size());
      out += operand.size();
    };
    apart(f.FirstOperand, kinds.first_replaced, kFirstApart);
    apart(f.SecondOperand, kinds.second_replaced, kSecondApart);
    if ((head.flags & kOffsetsApart) != 0) {
      for (const std::string& kept : room.offsets) {
        const auto length = static_cast<std::uint16_t>(kept.size());
        std::memcpy(out, &length, 2);
        std::memcpy(out + 2, kept.data(), kept.size());
        out += 2 + kept.size();
      }
    }
    if ((head.flags & kOperandSteps) != 0 && (head.flags & kStepFailed) == 0) {
      std::memcpy(out, room.hints.data(), head.count * sizeof(PackedHint));
    }
    if (mode_.labels_collected) {
      head.slots[0] = SlotToFetch(f.SecondOperand);
      head.slots[1] = SlotToFetch(f.FirstOperand);
    }
  }

  const LineHead& HeadOf(std::uint32_t line) const {
    return *std::launder(reinterpret_cast<const LineHead*>(current_->slots[line].bytes));
  }
  void FetchToRead(std::uint32_t line) const { FetchToRead(*current_, line); }
  static void FetchToRead(const Batch& batch, std::uint32_t line) {
    __builtin_prefetch(batch.slots[line].bytes);
    __builtin_prefetch(batch.slots[line].bytes + 64);
  }
  static void FetchToWrite(const Slot& slot) {
    FetchForWriting(slot.bytes);
    FetchForWriting(slot.bytes + 64);
  }

  const SplitMode mode_;
  const OperandSteps steps_;
  const int pass_;
  std::array<Batch, kBatches> batches_;
  // The readers' turns at the source: a reader draws a ticket and reads when
  // the turn has come to it.
  alignas(64) std::atomic<std::uint64_t> tickets_{0};
  alignas(64) std::atomic<std::uint64_t> turn_{0};
  bool over_ = false;  // no lines remain to read; read and written in turn
  alignas(64) std::atomic<std::uint64_t> freed_{0};  // batches the pass is done with
  std::atomic<bool> stop_{false};
  // The pass's own, on a cache line that no reader writes.
  alignas(64) std::uint64_t entered_ = 0;  // batches the pass has come to
  Batch* current_ = nullptr;
  std::uint32_t count_ = 0;     // slots in the current batch
  After after_ = After::kMore;  // what follows them
  std::uint32_t next_ = 0;      // the one to take next
  bool next_fetched_ = false;   // the next batch's first lines are asked for
};

LinesAhead::LinesAhead() {
  if (!allowed_ || running_ != nullptr) return;
  if (state.Pass != 1 && state.SourceLines < least_lines_) return;
  const unsigned processors = platform::ProcessorsToUse();
  if (processors < 2) return;
  // From here on no lookup changes the table, so the readers may look up beside the pass.
  if (state.LabelsCollected) state.Labels.Settle();
  const unsigned readers = processors - 1 < kMostReaders ? processors - 1 : kMostReaders;
  try {
    // A single reader has enough to do with reading and splitting: the pass
    // then takes its steps on the operands itself.
    OperandSteps steps = OperandSteps::kNone;
    if (readers >= 2 && state.Pass == 2 && !state.Labels.Empty()) steps = OperandSteps::kMark;
    if (readers >= 2 && state.Pass == 3) steps = OperandSteps::kResolve;
    queue_ = std::make_unique<Queue>(SplitMode{state.Pass == 1, state.LabelsCollected}, steps,
                                     state.Pass);
  } catch (const std::bad_alloc&) {
    return;  // no room for the ring: the pass reads in turn, which needs none
  }
  for (unsigned i = 0; i < readers; ++i) {
    if (!workers_[i].Start(&LinesAhead::Produce, queue_.get())) break;
    ++started_;
  }
  if (started_ == 0) {
    queue_.reset();
    return;
  }
  running_ = this;
}

LinesAhead::~LinesAhead() {
  if (queue_ == nullptr) return;
  running_ = nullptr;
  SetMemoryOperandHints(nullptr, 0);
  queue_->Stop();
  for (unsigned i = 0; i < started_; ++i) workers_[i].Join();
  // The line taken last, which an error report shows, moves into the state's
  // own room before the ring goes.
  LineFields& f = state.Fields;
  const char* text = f.LineText.data();
  char* room = f.Text.data();
  if (text != nullptr && text != room) {
    auto moved = [&](std::string_view part) {
      return part.empty() ? part : std::string_view(room + (part.data() - text), part.size());
    };
    std::memcpy(room, text, f.LineText.size());
    f.Label = moved(f.Label);
    f.Mnemonic = moved(f.Mnemonic);
    f.LineText = std::string_view(room, f.LineText.size());
  }
}

void LinesAhead::Produce(void* queue) { static_cast<Queue*>(queue)->Produce(); }

void LinesAhead::TakeLine() {
  SetMemoryOperandHints(nullptr, 0);
  const LineHead& head = queue_->Take();
  head_ = &head;
  if ((head.flags & kPlainLines) != 0) {
    // The pass had counted them one by one, with nothing else to do.
    state.LineNumber += head.count - 1;
    platform::ConsoleCounter(state.LineNumber);
    LineFields& f = state.Fields;
    f.LineText = std::string_view(reinterpret_cast<const char*>(&head) + kHeadRoom, 0);
    f.Label = {};
    f.Mnemonic = {};
    f.FirstOperand.clear();
    f.SecondOperand.clear();
    TakeLineKinds(LineKinds{});
    return;
  }
  const auto* slot = reinterpret_cast<const unsigned char*>(&head);
  // The views stay valid until the next line is taken: no reader writes a
  // slot again before the pass has given its batch back.
  const char* text = reinterpret_cast<const char*>(slot + kHeadRoom);
  LineFields& f = state.Fields;
  f.LineText = std::string_view(text, head.text_length);
  f.Label = head.label_length == 0 ? std::string_view()
                                   : std::string_view(text + head.label_at, head.label_length);
  f.Mnemonic = head.mnemonic_length == 0
                   ? std::string_view()
                   : std::string_view(text + head.mnemonic_at, head.mnemonic_length);
  if ((head.flags & kFailed) != 0) std::rethrow_exception(queue_->Error());
  const char* apart = text + head.text_length;
  if ((head.flags & kFirstApart) != 0) {
    f.FirstOperand.assign(apart, head.first_length);
    apart += head.first_length;
  } else {
    f.FirstOperand.assign(text + head.first_at, head.first_length);
  }
  if ((head.flags & kSecondApart) != 0) {
    f.SecondOperand.assign(apart, head.second_length);
  } else {
    f.SecondOperand.assign(text + head.second_at, head.second_length);
  }
  LineKinds kinds;
  kinds.klass = head.klass;
  kinds.row = head.row;
  kinds.ends_output = (head.flags & kEndsOutput) != 0;
  TakeLineKinds(kinds);
}

bool LinesAhead::AtEnd() { return queue_->AtEnd(); }

bool LinesAhead::StepsTaken() {
  const LineHead& head = *static_cast<const LineHead*>(head_);
  if ((head.flags & kOperandSteps) == 0) return false;
  if ((head.flags & kStepFailed) != 0) std::rethrow_exception(queue_->Error());
  state.FirstKind = head.first_kind;
  state.SecondKind = head.second_kind;
  // The OFFSET( operands kept and the hints follow the text and the operands
  // that went over apart.
  const auto* at = reinterpret_cast<const char*>(&head) + kHeadRoom + head.text_length;
  if ((head.flags & kFirstApart) != 0) at += head.first_length;
  if ((head.flags & kSecondApart) != 0) at += head.second_length;
  if ((head.flags & kOffsetsApart) != 0) {
    for (std::string& kept : state.OffsetOperands) {
      std::uint16_t length;
      std::memcpy(&length, at, 2);
      kept.assign(at + 2, length);
      at += 2 + length;
    }
  }
  // The memory operands worked out ahead: the analysis takes them for these
  // very texts, until the next line is taken.
  for (std::uint8_t i = 0; i < head.count; ++i) {
    PackedHint packed;
    std::memcpy(&packed, at + i * sizeof packed, sizeof packed);
    MemoryOperandHint& hint = hints_[i];
    hint.text = packed.second != 0 ? std::string_view(state.Fields.SecondOperand)
                                   : std::string_view(state.Fields.FirstOperand);
    hint.wide = (packed.holds & kWide) != 0;
    hint.analysed = (packed.holds & kAnalysed) != 0;
    hint.analysis.address_code = packed.address_code;
    hint.analysis.sets_displacement = (packed.holds & kSetsDisplacement) != 0;
    hint.analysis.displacement = packed.displacement;
    hint.has_direct = (packed.holds & kHasDirect) != 0;
    hint.direct = packed.direct;
  }
  SetMemoryOperandHints(hints_, head.count);
  return true;
}

}  // namespace kestral
