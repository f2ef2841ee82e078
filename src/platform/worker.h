// Threads of their own, for the work that can run ahead of the assembly: the
// reading and splitting of the source's lines. The sides hand work over
// through atomics and wait for each other with WaitStep, which spins for a
// moment, then gives the processor away, and sleeps only when the wait has
// lasted.
#pragma once

namespace kestral::platform {

/// The number of processors the process may use (at least 1): a worker helps
/// only when it can run beside the assembly rather than in turns with it.
unsigned ProcessorsToUse();

/// Runs `work(context)` on a thread of its own, from Start to Join.
class Worker {
 public:
  Worker() = default;
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  ~Worker() { Join(); }

  /// False when no thread could be started; the caller then does the work itself.
  bool Start(void (*work)(void*), void* context);
  /// Waits until the work has returned; nothing when none was started.
  void Join();

 private:
  void* thread_ = nullptr;
};

/// One step of a wait for the other side; `steps` counts the steps of this
/// wait and starts at 0.
void WaitStep(unsigned& steps);

}  // namespace kestral::platform
