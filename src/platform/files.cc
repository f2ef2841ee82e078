// POSIX and Windows file access. Every checked operation throws RuntimeFailure
// with the DOS-style error number; the unchecked opens return it instead.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#define KESTRAL_OPEN _open
#define KESTRAL_READ _read
#define KESTRAL_WRITE _write
#define KESTRAL_CLOSE _close
#define KESTRAL_BINARY _O_BINARY
#else
#include <dirent.h>
#include <unistd.h>
#define KESTRAL_OPEN open
#define KESTRAL_READ read
#define KESTRAL_WRITE write
#define KESTRAL_CLOSE close
#define KESTRAL_BINARY 0
#endif

#include "platform/failures.h"

namespace kestral {

int ErrorNumberFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return io_error::kFileNotFound;
    case ENOTDIR:
      return io_error::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return io_error::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return io_error::kAccessDenied;
    case ENOSPC:
    case EFBIG:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return io_error::kDiskWriteError;
    default:
      return io_error::kGeneralFailure;
  }
}

namespace platform {
namespace {

bool Exists(const std::string& name) {
  struct stat info;
  return stat(name.c_str(), &info) == 0;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

#ifndef _WIN32
// The first entry of `folder` (in byte order) whose name matches `component`
// ignoring case, or an empty text.
std::string MatchInFolder(const std::string& folder, std::string_view component) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return {};
  std::string best;
  while (dirent* entry = readdir(dir)) {
    std::string_view entry_name(entry->d_name);
    if (EqualIgnoringCase(entry_name, component) && (best.empty() || entry_name < best)) {
      best.assign(entry_name);
    }
  }
  closedir(dir);
  return best;
}
#endif

int OpenForReading(const std::string& name, int* fd) {
  std::string actual = ResolveFileName(name);
  int handle;
  do {
    handle = KESTRAL_OPEN(actual.c_str(), O_RDONLY | KESTRAL_BINARY);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) return ErrorNumberFromErrno(errno);
  struct stat info;
  if (fstat(handle, &info) == 0 && S_ISDIR(info.st_mode)) {
    KESTRAL_CLOSE(handle);
    return io_error::kAccessDenied;
  }
  *fd = handle;
  return 0;
}

}  // namespace

std::string ResolveFileName(const std::string& name) {
#ifdef _WIN32
  return name;  // the file system already ignores case
#else
  if (name.empty() || Exists(name)) return name;
  std::string resolved;
  std::size_t start = 0;
  if (name[0] == '/') {
    resolved = "/";
    start = 1;
  }
  while (start <= name.size()) {
    std::size_t slash = name.find('/', start);
    if (slash == std::string::npos) slash = name.size();
    std::string_view component(name.data() + start, slash - start);
    std::string candidate = resolved + std::string(component);
    if (!component.empty() && component != "." && component != ".." && !Exists(candidate)) {
      std::string match = MatchInFolder(resolved, component);
      if (match.empty()) return name;
      candidate = resolved + match;
    }
    resolved = candidate;
    if (slash == name.size()) break;
    resolved += '/';
    start = slash + 1;
  }
  return resolved;
#endif
}

bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat first, second;
  if (stat(ResolveFileName(a).c_str(), &first) != 0) return false;
  if (stat(ResolveFileName(b).c_str(), &second) != 0) return false;
#ifdef _WIN32
  return EqualIgnoringCase(a, b);
#else
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
#endif
}

// ---- TextReader ----

TextReader::~TextReader() { Close(); }

int TextReader::Open(const std::string& name) {
  Close();
  int result = OpenForReading(name, &fd_);
  if (result != 0) return result;
  buffer_.resize(1 << 18);
  begin_ = end_ = 0;
  eof_ = false;
  return 0;
}

void TextReader::Close() {
  if (fd_ >= 0) KESTRAL_CLOSE(fd_);
  fd_ = -1;
}

bool TextReader::Fill() {
  if (begin_ < end_) return true;
  if (eof_ || fd_ < 0) return false;
  for (;;) {
    auto got = KESTRAL_READ(fd_, buffer_.data(), static_cast<unsigned>(buffer_.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw RuntimeFailure{ErrorNumberFromErrno(errno), site::kSourceRead};
    begin_ = 0;
    end_ = static_cast<std::size_t>(got);
    if (got == 0) eof_ = true;
    return got > 0;
  }
}

bool TextReader::AtEnd() {
  if (!Fill()) return true;
  return buffer_[begin_] == '\x1A';
}

void TextReader::ReadLine(std::string& line, std::size_t limit) {
  line.clear();
  while (Fill()) {
    const char* start = buffer_.data() + begin_;
    const char* stop = buffer_.data() + end_;
    const char* p = start;
    while (p != stop && *p != '\n' && *p != '\r' && *p != '\x1A') ++p;
    std::size_t room = limit - line.size();
    line.append(start, std::min<std::size_t>(room, static_cast<std::size_t>(p - start)));
    begin_ += static_cast<std::size_t>(p - start);
    if (p == stop) continue;
    if (*p == '\x1A') return;  // the mark stays: AtEnd sees it
    ++begin_;
    if (*p == '\r' && Fill() && buffer_[begin_] == '\n') ++begin_;
    return;
  }
}

// ---- ByteWriter ----

ByteWriter::~ByteWriter() { Abandon(); }

void ByteWriter::Create(const std::string& name, std::uint32_t create_site,
                        std::uint32_t write_site) {
  Abandon();
  int handle;
  do {
    handle = KESTRAL_OPEN(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | KESTRAL_BINARY, 0666);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) throw RuntimeFailure{ErrorNumberFromErrno(errno), create_site};
  fd_ = handle;
  write_site_ = write_site;
  buffer_.clear();
  buffer_.reserve(1 << 16);
}

void ByteWriter::Write(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  buffer_.insert(buffer_.end(), bytes, bytes + size);
  if (buffer_.size() >= (1 << 16)) Flush();
}

void ByteWriter::Flush() {
  std::size_t done = 0;
  while (done < buffer_.size()) {
    auto wrote = KESTRAL_WRITE(fd_, buffer_.data() + done,
                               static_cast<unsigned>(buffer_.size() - done));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      int number = wrote < 0 ? ErrorNumberFromErrno(errno) : io_error::kDiskWriteError;
      buffer_.clear();
      throw RuntimeFailure{number, write_site_};
    }
    done += static_cast<std::size_t>(wrote);
  }
  buffer_.clear();
}

void ByteWriter::Close() {
  if (fd_ < 0) return;
  Flush();
  int handle = fd_;
  fd_ = -1;
  if (KESTRAL_CLOSE(handle) != 0) throw RuntimeFailure{ErrorNumberFromErrno(errno), write_site_};
}

void ByteWriter::Abandon() {
  if (fd_ < 0) return;
  try {
    Flush();
  } catch (const RuntimeFailure&) {
  }
  KESTRAL_CLOSE(fd_);
  fd_ = -1;
  buffer_.clear();
}

// ---- include files ----

int IncludeFileSize(const std::string& name, std::uint64_t* size) {
  int fd = -1;
  int result = OpenForReading(name, &fd);
  if (result != 0) return result;
  struct stat info;
  int status = fstat(fd, &info);
  int error = errno;
  KESTRAL_CLOSE(fd);
  if (status != 0) throw RuntimeFailure{ErrorNumberFromErrno(error), site::kIncludeSize};
  *size = static_cast<std::uint64_t>(info.st_size);
  return 0;
}

void ReadIncludeFile(const std::string& name, std::vector<unsigned char>* bytes) {
  int fd = -1;
  int result = OpenForReading(name, &fd);
  if (result != 0) throw RuntimeFailure{result, site::kIncludeOpen};
  bytes->clear();
  unsigned char block[1 << 14];
  for (;;) {
    auto got = KESTRAL_READ(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int number = ErrorNumberFromErrno(errno);
      KESTRAL_CLOSE(fd);
      throw RuntimeFailure{number, site::kIncludeRead};
    }
    if (got == 0) break;
    bytes->insert(bytes->end(), block, block + got);
  }
  KESTRAL_CLOSE(fd);
}

}  // namespace platform
}  // namespace kestral
