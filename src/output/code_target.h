// Where the bytes of pass 3 go: the .COM file or the boot sector's image, behind
// one interface. The run chooses the target once, at start-up, when the option
// word has named it; EmitByte and EmitWord hand their bytes to it without
// asking which it is.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestral {

class CodeTarget {
 public:
  /// Pass 3 begins: the .COM file is opened, or made, and not yet emptied (the
  /// sector was read at start-up).
  virtual void Open() = 0;
  /// Stops the run when `count` bytes from offset `at` have no room: the sector
  /// holds 512 bytes, and a .COM program ends at offset FFFFh (after a "-"
  /// line, whose bytes are not written, only the sector's limit counts).
  virtual void CheckRoom(std::uint16_t at, std::size_t count) = 0;
  /// Stores the byte that belongs at offset `at`, once its room is checked.
  /// Most bytes go into the target's open window; the target itself is asked
  /// only when it keeps none, and once the window is full.
  void Put(std::uint16_t at, std::uint8_t byte) {
    if (next_ == limit_) {
      PutOutsideWindow(at, byte);
      return;
    }
    *next_++ = byte;
    if (next_ == limit_) WindowFull();
  }
  /// Pass 3 has ended without error: the bytes kept go to the file, which may
  /// wait for a FIFO's reader (a signal to stop ends the wait).
  virtual void Flush() = 0;
  /// After Flush: the file is closed, the sector written back.
  virtual void Close() = 0;
  /// The run ends early: the bytes written so far stay in the .COM file; the
  /// sector is left as it was.
  virtual void Abandon() = 0;

 protected:
  ~CodeTarget() = default;
  /// A byte that finds no window open.
  virtual void PutOutsideWindow(std::uint16_t at, std::uint8_t byte) = 0;
  /// The last byte the window holds has been put.
  virtual void WindowFull() {}
  /// Opens the window [next, limit): the bytes put next land there in turn.
  void OpenWindow(std::uint8_t* next, std::uint8_t* limit) {
    next_ = next;
    limit_ = limit;
  }
  std::uint8_t* WindowNext() const { return next_; }
  std::uint8_t* WindowLimit() const { return limit_; }

 private:
  std::uint8_t* next_ = nullptr;
  std::uint8_t* limit_ = nullptr;
};

/// Pass 2: `length` more bytes are counted from the LocationCounter. In a
/// .COM program, stops the run when they would be written past offset FFFFh;
/// after a "-" line, which writes nothing, they are counted on.
void CountCodeBytes(std::uint16_t length);
/// Pass 2: stops the run when the line's label would be placed past offset
/// FFFFh of a .COM program.
void CheckLabelRoom();

/// Chooses the target from the state: the boot sector's image in boot-sector
/// mode, the .COM file otherwise. Until a choice, the target is the .COM file.
void ChooseCodeTarget();

/// The target chosen; only ChooseCodeTarget sets it.
extern CodeTarget* chosen_code_target;
inline CodeTarget& ChosenTarget() { return *chosen_code_target; }

}  // namespace kestral
