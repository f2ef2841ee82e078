#include "platform/worker.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <chrono>
#include <exception>
#include <thread>
#endif

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestral::platform {
namespace {

// A hundred microseconds or so of spinning: the other side mostly comes within
// that, and a processor given away may not come back for milliseconds. Then a
// millisecond or two of yielding; past that the other side is held up (a slow
// disk, a paused terminal) and the wait sleeps, a tenth of a millisecond at a time.
constexpr unsigned kSpinSteps = 4096;
constexpr unsigned kYieldSteps = 2048;

#if defined(_WIN32)
struct Job {
  void (*work)(void*);
  void* context;
};

DWORD WINAPI RunJob(LPVOID job) {
  Job* own = static_cast<Job*>(job);
  own->work(own->context);
  delete own;
  return 0;
}
#endif

}  // namespace

unsigned ProcessorsToUse() {
  unsigned count = 0;
#if defined(_WIN32)
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
    for (; process != 0; process &= process - 1) ++count;
  }
#elif defined(__linux__)
  // The processors this process may run on (taskset, a container's share),
  // not those of the machine.
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    count = static_cast<unsigned>(CPU_COUNT(&allowed));
  } else {
    count = std::thread::hardware_concurrency();
  }
#else
  count = std::thread::hardware_concurrency();
#endif
  return count == 0 ? 1 : count;
}

bool Worker::Start(void (*work)(void*), void* context) {
  Join();
#if defined(_WIN32)
  Job* job = new Job{work, context};
  HANDLE handle = CreateThread(nullptr, 0, RunJob, job, 0, nullptr);
  if (handle == nullptr) {
    delete job;
    return false;
  }
  thread_ = handle;
#else
  std::thread* thread = nullptr;
  try {
    thread = new std::thread(work, context);
  } catch (const std::exception&) {
    return false;  // no thread to be had: the caller reads the lines itself
  }
  thread_ = thread;
#if defined(__linux__)
  // A new thread may start on its creator's processor, and the two would then
  // take turns there until the system moves one of them, milliseconds later;
  // so the worker keeps off the processor its creator is on now. Should the
  // system refuse, the worker runs wherever the system puts it.
  cpu_set_t allowed;
  const int here = sched_getcpu();
  if (here >= 0 && sched_getaffinity(0, sizeof allowed, &allowed) == 0 &&
      CPU_ISSET(here, &allowed) && CPU_COUNT(&allowed) > 1) {
    CPU_CLR(here, &allowed);
    pthread_setaffinity_np(thread->native_handle(), sizeof allowed, &allowed);
  }
#endif
#endif
  return true;
}

void Worker::Join() {
  if (thread_ == nullptr) return;
#if defined(_WIN32)
  HANDLE handle = static_cast<HANDLE>(thread_);
  WaitForSingleObject(handle, INFINITE);
  CloseHandle(handle);
#else
  auto* thread = static_cast<std::thread*>(thread_);
  thread->join();
  delete thread;
#endif
  thread_ = nullptr;
}

void WaitStep(unsigned& steps) {
  if (steps < kSpinSteps) {
#if defined(__SSE2__)
    _mm_pause();
#endif
  } else if (steps < kSpinSteps + kYieldSteps) {
#if defined(_WIN32)
    SwitchToThread();
#else
    std::this_thread::yield();
#endif
  } else {
#if defined(_WIN32)
    Sleep(1);
#else
    std::this_thread::sleep_for(std::chrono::microseconds(100));
#endif
    return;  // stays at sleeping
  }
  ++steps;
}

}  // namespace kestral::platform
