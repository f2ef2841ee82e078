// The lines pass from the reading thread to the pass through a ring of slots.
// A slot holds a line packed: a head of 32 bytes, the line's text, and only
// those operands that are not the text's own (an equate's text put in, a
// widened size word), so that most lines cost the pass one cache line from
// the other processor. The reader hands slots over in batches and the pass
// gives them back in batches, each side with a release store to a counter of
// its own. The reader stops when the ring is full, or after the line whose
// reading failed; the pass meets that failure when it comes to that line, as
// it would have reading in turn.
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
#include "source/line_reader.h"
#include "source/tables.h"

namespace kestral {

namespace {

struct LineHead {
  const WordByteRow* row;
  std::uint32_t slots[2];  // the index slots the operands' lookups read first
  std::uint16_t first_length;
  std::uint16_t second_length;
  std::uint8_t text_length;
  std::uint8_t label_at, label_length;
  std::uint8_t mnemonic_at, mnemonic_length;
  std::uint8_t first_at, second_at;  // in the text, for an operand that is its own
  InstructionClass klass;
  std::uint8_t flags;
};
static_assert(sizeof(LineHead) <= 32);

enum : std::uint8_t {
  kEndsOutput = 1,    // the "-" line
  kLast = 2,          // no line follows
  kFirstApart = 4,    // the first operand follows the text
  kSecondApart = 8,   // the second operand follows it
  kFailedReading = 16,
  kFailedAtEnd = 32,  // looking for the next line failed
};

constexpr std::size_t kHeadRoom = 32;
// The head, a text of 255 and two operands of 256 at most, in whole cache lines.
constexpr std::size_t kSlotSize = (kHeadRoom + 255 + 2 * 256 + 63) / 64 * 64;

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

}  // namespace

class LinesAhead::Queue {
 public:
  static constexpr std::uint64_t kSlots = 256;
  static constexpr std::uint64_t kBatch = 16;
  static constexpr std::uint64_t kFetchAhead = 8;

  Queue(SplitMode mode, bool resolve) : mode_(mode), resolve_(resolve) {}

  // The reading thread.
  void Produce() {
    std::uint64_t made = 0;
    std::uint64_t room = kSlots;  // slots that may be filled before the pass gives some back
    for (;;) {
      if (made == room) {
        filled_.store(made, std::memory_order_release);
        unsigned steps = 0;
        while ((room = freed_.load(std::memory_order_acquire) + kSlots) == made) {
          if (stop_.load(std::memory_order_relaxed)) return;
          platform::WaitStep(steps);
        }
        // The slots given back are in the pass's cache: they are all asked
        // for at once, rather than one at a time as they are written.
        for (std::uint64_t i = made; i < room && i < made + kFetchAhead; ++i) FetchToWrite(i);
      }
      if (made + kFetchAhead < room) FetchToWrite(made + kFetchAhead);
      const bool end = MakeLine(slots_[made % kSlots], made);
      ++made;
      if (end) {
        filled_.store(made, std::memory_order_release);
        return;
      }
      if (made % kBatch == 0) {
        filled_.store(made, std::memory_order_release);
        if (stop_.load(std::memory_order_relaxed)) return;
      }
    }
  }

  // The pass: the next line, valid until the next Take.
  const LineHead& Take() {
    const std::uint64_t at = taken_;
    if (at % kBatch == 0) {
      // Every slot before this one is done with.
      freed_.store(at, std::memory_order_release);
      // The reader may have handed more over.
      if (known_filled_ < at + kBatch) Refill(at, filled_.load(std::memory_order_acquire));
    }
    if (at == known_filled_) {
      freed_.store(at, std::memory_order_release);
      unsigned steps = 0;
      std::uint64_t filled;
      while ((filled = filled_.load(std::memory_order_acquire)) == at) platform::WaitStep(steps);
      Refill(at, filled);
    }
    taken_ = at + 1;
    if (at + kFetchAhead < known_filled_) FetchToRead(at + kFetchAhead);
    if (at + kFetchAhead / 2 < known_filled_) {
      // By now that line's head has come over.
      const LineHead& later = HeadOf(at + kFetchAhead / 2);
      state.Labels.FetchSlot(later.slots[0]);
      state.Labels.FetchSlot(later.slots[1]);
    }
    if (at + kFetchAhead / 4 < known_filled_) {
      // And by now its index slots.
      const LineHead& later = HeadOf(at + kFetchAhead / 4);
      state.Labels.FetchEntry(later.slots[0]);
      state.Labels.FetchEntry(later.slots[1]);
    }
    return HeadOf(at);
  }

  void Stop() { stop_.store(true, std::memory_order_relaxed); }

  std::exception_ptr error;  // of the line that failed, which is the last

 private:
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

  // The pass has learned that `filled` slots are handed over: those of them
  // within the next few from `at` that it has not fetched yet are fetched now.
  void Refill(std::uint64_t at, std::uint64_t filled) {
    for (std::uint64_t i = known_filled_ > at ? known_filled_ : at;
         i < filled && i < at + kFetchAhead; ++i) {
      FetchToRead(i);
    }
    known_filled_ = filled;
  }

  const LineHead& HeadOf(std::uint64_t line) const {
    return *std::launder(reinterpret_cast<const LineHead*>(slots_[line % kSlots].bytes));
  }
  void FetchToRead(std::uint64_t line) const {
    __builtin_prefetch(slots_[line % kSlots].bytes);
    __builtin_prefetch(slots_[line % kSlots].bytes + 64);
  }
  void FetchToWrite(std::uint64_t line) {
    FetchForWriting(slots_[line % kSlots].bytes);
    FetchForWriting(slots_[line % kSlots].bytes + 64);
  }

  // Hands over the lines made when the next read may wait for the file (a pipe,
  // a terminal): the pass is not to wait for them as long.
  void HandOverBeforeWaiting(std::uint64_t made) {
    if (state.Source.BufferedLength() <= kLineLimit + 1) {
      filled_.store(made, std::memory_order_release);
    }
  }

  // Reads and splits line number `made` into `slot`; true when no line is to follow it.
  bool MakeLine(Slot& slot, std::uint64_t made) {
    HandOverBeforeWaiting(made);
    LineHead& head = *new (slot.bytes) LineHead{};
    LineKinds kinds;
    std::uint8_t failed = 0;
    try {
      ReadLineInto(fields_, kinds, mode_);
      if (resolve_) {
        // The labels are placed: their addresses no longer change.
        if (ResolveDataLabel(fields_.SecondOperand)) kinds.second_replaced = true;
        if (ResolveDataLabel(fields_.FirstOperand)) kinds.first_replaced = true;
      }
    } catch (...) {
      error = std::current_exception();
      failed = kFailedReading;
    }
    const LineFields& f = fields_;
    const char* text = f.LineText.data();
    auto at = [&](std::string_view part) {
      return static_cast<std::uint8_t>(part.empty() ? 0 : part.data() - text);
    };
    head.row = kinds.row;
    head.klass = kinds.klass;
    head.text_length = static_cast<std::uint8_t>(f.LineText.size());
    if (!failed) {
      head.label_at = at(f.Label);
      head.label_length = static_cast<std::uint8_t>(f.Label.size());
      head.mnemonic_at = at(f.Mnemonic);
      head.mnemonic_length = static_cast<std::uint8_t>(f.Mnemonic.size());
    }
    head.first_length = static_cast<std::uint16_t>(f.FirstOperand.size());
    head.second_length = static_cast<std::uint16_t>(f.SecondOperand.size());
    head.first_at = kinds.first_at;
    head.second_at = kinds.second_at;
    head.flags = failed | (kinds.ends_output ? kEndsOutput : 0);
    unsigned char* out = slot.bytes + kHeadRoom;
    std::memcpy(out, text, f.LineText.size());
    out += f.LineText.size();
    if (!failed) {
      auto apart = [&](const std::string& operand, bool replaced, std::uint8_t flag) {
        if (!replaced) return;
        head.flags |= flag;
        std::memcpy(out, operand.data(), operand.size());
        out += operand.size();
      };
      apart(f.FirstOperand, kinds.first_replaced, kFirstApart);
      apart(f.SecondOperand, kinds.second_replaced, kSecondApart);
      head.slots[0] = LabelTable::kNoSlot;
      head.slots[1] = LabelTable::kNoSlot;
      if (mode_.labels_collected) {
        head.slots[0] = SlotToFetch(f.SecondOperand);
        head.slots[1] = SlotToFetch(f.FirstOperand);
      }
      HandOverBeforeWaiting(made);
      try {
        if (state.Source.AtEnd()) head.flags |= kLast;
      } catch (...) {
        error = std::current_exception();
        failed = kFailedAtEnd;
        head.flags |= kFailedAtEnd;
      }
    }
    return failed != 0 || (head.flags & kLast) != 0;
  }

  const SplitMode mode_;
  const bool resolve_;  // the data labels too (pass 3)
  LineFields fields_;   // the reader's own
  std::array<Slot, kSlots> slots_;
  alignas(64) std::atomic<std::uint64_t> filled_{0};  // slots handed to the pass
  alignas(64) std::atomic<std::uint64_t> freed_{0};   // slots the pass is done with
  std::atomic<bool> stop_{false};
  // The pass's own, on a cache line that the reader does not write.
  alignas(64) std::uint64_t taken_ = 0;
  std::uint64_t known_filled_ = 0;

 public:
  std::uint8_t current_flags = 0;  // of the line taken last
};

LinesAhead::LinesAhead() {
  if (!allowed_ || running_ != nullptr || state.SourceLines < least_lines_) return;
  if (!platform::WorkerHelps()) return;
  // From here on no lookup changes the table, so the reader may look up beside the pass.
  state.Labels.Settle();
  try {
    queue_ = std::make_unique<Queue>(SplitMode{state.Pass == 1, state.LabelsCollected},
                                     state.Pass == 3);
  } catch (const std::bad_alloc&) {
    return;  // no room for the ring: the pass reads in turn, which needs none
  }
  if (!worker_.Start(&LinesAhead::Produce, queue_.get())) {
    queue_.reset();
    return;
  }
  running_ = this;
}

LinesAhead::~LinesAhead() {
  if (queue_ == nullptr) return;
  running_ = nullptr;
  queue_->Stop();
  worker_.Join();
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
  const LineHead& head = queue_->Take();
  const auto* slot = reinterpret_cast<const unsigned char*>(&head);
  queue_->current_flags = head.flags;
  // The views stay valid until the next line is taken: the reader does not
  // write a slot again before the pass has given it back.
  const char* text = reinterpret_cast<const char*>(slot + kHeadRoom);
  LineFields& f = state.Fields;
  f.LineText = std::string_view(text, head.text_length);
  f.Label = head.label_length == 0 ? std::string_view()
                                   : std::string_view(text + head.label_at, head.label_length);
  f.Mnemonic = head.mnemonic_length == 0
                   ? std::string_view()
                   : std::string_view(text + head.mnemonic_at, head.mnemonic_length);
  if ((head.flags & kFailedReading) != 0) std::rethrow_exception(queue_->error);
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

bool LinesAhead::AtEnd() {
  if ((queue_->current_flags & kFailedAtEnd) != 0) std::rethrow_exception(queue_->error);
  return (queue_->current_flags & kLast) != 0;
}

}  // namespace kestral
