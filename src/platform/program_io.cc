// Standard input is read in blocks as the program asks for it; a look ahead
// without waiting uses poll on POSIX. The files of the program are opened
// without emptying, compared by the identity of that handle with the files of
// the run, and only then emptied, so no link or name leads a write to them.
#include "platform/program_io.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/console.h"
#include "platform/disk.h"
#include "platform/failures.h"
#include "platform/file_access.h"
#include "platform/file_registry.h"

#ifndef _WIN32
#include <poll.h>
#endif

namespace kestral::platform {
namespace {

struct Input {
  std::string buffer;
  std::size_t next = 0;
  bool ended = false;
  const std::string* text = nullptr;  // the test seam
};

Input input;

// Reads what standard input has; with `wait` false, only when it has bytes now.
void FillInput(bool wait) {
  if (input.ended || input.next < input.buffer.size()) return;
  input.buffer.clear();
  input.next = 0;
  if (input.text != nullptr) {
    input.ended = true;
    return;
  }
#ifndef _WIN32
  if (!wait) {
    pollfd one{0, POLLIN, 0};
    if (poll(&one, 1, 0) <= 0) return;
  }
#else
  (void)wait;
#endif
  char block[4096];
  for (;;) {
    auto got = KESTRAL_READ(0, block, sizeof block);
    if (got > 0) {
      input.buffer.assign(block, static_cast<std::size_t>(got));
      return;
    }
    if (got < 0 && errno == EINTR) {
      CheckBreak();
      continue;
    }
    input.ended = true;  // the end, or a read that failed: no key comes any more
    return;
  }
}

}  // namespace

void ProgramWriteOutput(std::string_view bytes) {
  static const bool terminal = [] {
#ifdef _WIN32
    return _isatty(1) != 0;
#else
    return isatty(1) != 0;
#endif
  }();
  ConsoleWrite(bytes);
  if (terminal) ConsoleFlush();
}

void ProgramWriteError(std::string_view bytes) { ConsoleWriteError(bytes); }

int ProgramReadInput() {
  ConsoleFlush();  // a prompt is on the screen before the program waits
  FillInput(true);
  if (input.next >= input.buffer.size()) return -1;
  return static_cast<unsigned char>(input.buffer[input.next++]);
}

int ProgramPeekInput() {
  FillInput(false);
  if (input.next >= input.buffer.size()) return -1;
  return static_cast<unsigned char>(input.buffer[input.next]);
}

bool ProgramInputEnded() { return input.ended && input.next >= input.buffer.size(); }

void ProgramInputFrom(const std::string* text) {
  input = Input{};
  input.text = text;
  if (text != nullptr) input.buffer = *text;
}

int ProgramOpenFile(const std::string& name, ProgramAccess access, bool create, int* fd) {
  std::string actual = ResolveFileName(name);
  int flags = KESTRAL_BINARY;
  flags |= access == ProgramAccess::kRead    ? O_RDONLY
           : access == ProgramAccess::kWrite ? O_WRONLY
                                             : O_RDWR;
  if (create) flags = (flags & ~(O_RDONLY | O_WRONLY)) | O_RDWR | O_CREAT;
#ifdef O_NONBLOCK
  flags |= O_NONBLOCK;  // a FIFO is refused below, never waited on
#endif
  int handle = KESTRAL_OPEN(actual.c_str(), flags, KESTRAL_CREATE_MODE);
  if (handle < 0) return OpenFailureNumber(actual, errno);
  FileIdentity identity;
  bool ok = HandleIdentity(handle, &identity) && IsPlainFile(handle);
  const bool writes = create || access != ProgramAccess::kRead;
  if (ok && writes && IsRunFile(identity)) ok = false;
#ifdef _WIN32
  if (ok && create) ok = _chsize_s(handle, 0) == 0;
#else
  if (ok && create) ok = ftruncate(handle, 0) == 0;
#endif
  if (!ok) {
    KESTRAL_CLOSE(handle);
    return io_error::kAccessDenied;
  }
#if defined(O_NONBLOCK) && defined(F_SETFL)
  fcntl(handle, F_SETFL, fcntl(handle, F_GETFL) & ~O_NONBLOCK);
#endif
  // What the program reads is a file of the run from now on: no later handle writes it.
  if (!writes) AddOpenInput("file the program reads", actual, identity);
  *fd = handle;
  return 0;
}

long ProgramReadFile(int fd, void* data, std::size_t count) {
  auto got = KESTRAL_READ(fd, data, static_cast<unsigned>(count));
  return got < 0 ? -ErrorNumberFromErrno(errno) : static_cast<long>(got);
}

long ProgramWriteFile(int fd, const void* data, std::size_t count) {
  auto wrote = KESTRAL_WRITE(fd, data, static_cast<unsigned>(count));
  return wrote < 0 ? -ErrorNumberFromErrno(errno) : static_cast<long>(wrote);
}

bool ProgramTruncateFile(int fd) {
#ifdef _WIN32
  return _chsize_s(fd, _lseeki64(fd, 0, SEEK_CUR)) == 0;
#else
  return ftruncate(fd, lseek(fd, 0, SEEK_CUR)) == 0;
#endif
}

int ProgramSeekFile(int fd, std::int64_t offset, int whence, std::uint64_t* position) {
#ifdef _WIN32
  std::int64_t at = _lseeki64(fd, offset, whence);
#else
  std::int64_t at = lseek(fd, static_cast<off_t>(offset), whence);
#endif
  if (at < 0) return io_error::kAccessDenied;
  *position = static_cast<std::uint64_t>(at);
  return 0;
}

void ProgramCloseFile(int fd) { KESTRAL_CLOSE(fd); }

int ProgramDeleteFile(const std::string& name) {
  std::string actual = ResolveFileName(name);
  FileIdentity identity;
  if (!IdentityOf(actual, &identity)) return OpenFailureNumber(actual, ENOENT);
  if (IsRunFile(identity)) return io_error::kAccessDenied;
  if (std::remove(actual.c_str()) != 0) return ErrorNumberFromErrno(errno);
  return 0;
}

int ReadWholeFile(const std::string& name, std::string* contents) {
  int fd = -1;
  int error = OpenForReading(name, &fd);
  if (error == TextReader::kNotPlainFile) return io_error::kAccessDenied;
  if (error != 0) return error;
  char block[65536];
  for (;;) {
    auto got = KESTRAL_READ(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = ErrorNumberFromErrno(errno);
    if (got <= 0) break;
    contents->append(block, static_cast<std::size_t>(got));
  }
  KESTRAL_CLOSE(fd);
  return error;
}

HostTime HostTimeNow() {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &seconds);
#else
  localtime_r(&seconds, &local);
#endif
  auto since = now.time_since_epoch();
  int hundredths = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since).count() % 1000 / 10);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday,
          local.tm_hour,        local.tm_min,     local.tm_sec,  hundredths};
}

bool ProgramReadImage(std::uint8_t drive, std::uint64_t offset, void* data, std::size_t count,
                      std::uint64_t* image_size) {
  int flags = O_RDONLY | KESTRAL_BINARY;
#ifdef O_NONBLOCK
  flags |= O_NONBLOCK;  // a FIFO is a drive without a disk, never waited on
#endif
  int fd = KESTRAL_OPEN(DriveImageName(drive), flags);
  if (fd < 0) return false;
  FileStatus info;
  bool ok = KESTRAL_FSTAT(fd, &info) == 0 && S_ISREG(info.st_mode);
  std::uint64_t position = 0;
  if (ok) {
    *image_size = static_cast<std::uint64_t>(info.st_size);
    ok = ProgramSeekFile(fd, static_cast<std::int64_t>(offset), SEEK_SET, &position) == 0;
  }
  auto* bytes = static_cast<unsigned char*>(data);
  std::size_t got = 0;
  while (ok && got < count) {
    long part = ProgramReadFile(fd, bytes + got, count - got);
    if (part <= 0) break;
    got += static_cast<std::size_t>(part);
  }
  KESTRAL_CLOSE(fd);
  return ok && got == count;
}

}  // namespace kestral::platform
