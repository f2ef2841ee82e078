// The ways a run can end early besides an assembly error: a failed input or
// output operation (reported as "Runtime error NNN at SSSS:OOOO.") and Ctrl-C.
// They are plain values, not std::exception, and only RunKestral catches them.
#pragma once

#include <cstdint>

namespace kestral {

/// A checked file, device or console operation failed; `number` is the DOS-style
/// error number (also the exit code), `location` names the call site.
struct RuntimeFailure {
  int number;
  std::uint32_t location;
};

/// The user pressed Ctrl-C (Ctrl-Break), or a signal asked the run to stop
/// (SIGTERM, SIGHUP, SIGQUIT): the run ends as for Ctrl-C, with the notice and
/// exit code that platform::StopNoticeFor gives for `signal_number`.
struct BreakRequested {
  int signal_number = 0;
};

namespace io_error {
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kDiskReadError = 100;
inline constexpr int kDiskWriteError = 101;
inline constexpr int kHeapOverflow = 203;
inline constexpr int kWriteFault = 160;      // 150 + DOS critical error 0Ah
inline constexpr int kGeneralFailure = 162;  // 150 + DOS critical error 0Ch
}  // namespace io_error

/// Fixed call-site numbers shown after "at" in the run-time report.
namespace site {
inline constexpr std::uint32_t kConsoleWrite = 0x00010010;
inline constexpr std::uint32_t kSourceOpen = 0x00010020;
inline constexpr std::uint32_t kSourceRead = 0x00010030;
inline constexpr std::uint32_t kOutputCreate = 0x00020010;
inline constexpr std::uint32_t kOutputWrite = 0x00020020;
inline constexpr std::uint32_t kOutputClose = 0x00020030;
inline constexpr std::uint32_t kListingOpen = 0x00030010;
inline constexpr std::uint32_t kListingWrite = 0x00030020;
inline constexpr std::uint32_t kIncludeOpen = 0x00040010;
inline constexpr std::uint32_t kIncludeSize = 0x00040020;
inline constexpr std::uint32_t kIncludeRead = 0x00040030;
inline constexpr std::uint32_t kIncludeClose = 0x00040040;
inline constexpr std::uint32_t kLabelMemory = 0x00050010;
inline constexpr std::uint32_t kUnexpected = 0x00060010;
inline constexpr std::uint32_t kDependencyCreate = 0x00070010;
inline constexpr std::uint32_t kDependencyWrite = 0x00070020;
inline constexpr std::uint32_t kMapCreate = 0x00080010;
inline constexpr std::uint32_t kMapWrite = 0x00080020;
inline constexpr std::uint32_t kPictureCreate = 0x00090010;
inline constexpr std::uint32_t kPictureWrite = 0x00090020;
}  // namespace site

/// Maps an errno value to the error number of the run-time report.
int ErrorNumberFromErrno(int error);

}  // namespace kestral
