// POSIX and Windows file access. Every checked operation throws RuntimeFailure
// with the DOS-style error number; the unchecked opens return it instead.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
#define KESTRAL_OPEN _open
#define KESTRAL_READ _read
#define KESTRAL_WRITE _write
#define KESTRAL_CLOSE _close
#define KESTRAL_BINARY _O_BINARY
#define KESTRAL_CREATE_MODE (_S_IREAD | _S_IWRITE)
#define KESTRAL_FSTAT _fstat64
using FileStatus = struct _stat64;
#else
#include <dirent.h>
#include <unistd.h>
#define KESTRAL_OPEN open
#define KESTRAL_READ read
#define KESTRAL_WRITE write
#define KESTRAL_CLOSE close
#define KESTRAL_BINARY 0
#define KESTRAL_CREATE_MODE 0666
#define KESTRAL_FSTAT fstat
using FileStatus = struct stat;
#endif

#include "platform/console.h"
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
    case EPIPE:  // the reader of a pipe, the console's among them, has gone
      return io_error::kWriteFault;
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

namespace {

std::size_t LastSeparator(std::string_view name) {
#ifdef _WIN32
  return name.find_last_of("/\\:");
#else
  return name.find_last_of('/');
#endif
}

}  // namespace

std::string_view FolderOf(std::string_view name) {
  std::size_t cut = LastSeparator(name);
  if (cut == std::string_view::npos) return {};
  return name.substr(0, cut == 0 ? 1 : cut);  // "/x" lies in the folder "/"
}

std::string_view LastComponentOf(std::string_view name) {
  std::size_t cut = LastSeparator(name);
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

namespace {

#ifdef _WIN32
// The name of a DOS device such as prn: it reaches the device, not a file.
bool IsDeviceName(std::string_view name) {
  std::size_t cut = name.find_last_of("/\\:");
  if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
  for (std::string_view device : {"PRN", "LPT1", "LPT2", "LPT3", "CON", "AUX", "NUL"}) {
    if (EqualIgnoringCase(name, device)) return true;
  }
  return false;
}

FileIdentity IdentityFrom(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          (std::uint64_t{info.nFileIndexHigh} << 32) | std::uint64_t{info.nFileIndexLow}};
}
#else
bool Exists(const std::string& name) {
  struct stat info;
  return stat(name.c_str(), &info) == 0;
}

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

// The error number of a failed open: a name whose folder does not exist is
// "path not found", as DOS says, not "file not found".
int OpenFailureNumber(const std::string& name, int error) {
  if (error == ENOENT) {
    std::string folder(FolderOf(name));
    FileIdentity ignored;
    if (!folder.empty() && !IdentityOf(folder, &ignored)) return io_error::kPathNotFound;
  }
  return ErrorNumberFromErrno(error);
}

// Opens `name` for reading, never waiting for a writer; a folder is refused as
// access denied, anything else but a plain file (a device or a pipe could be
// read without end, and not again from its start) with TextReader::kNotPlainFile.
int OpenForReading(const std::string& name, int* fd) {
  std::string actual = ResolveFileName(name);
  int flags = O_RDONLY | KESTRAL_BINARY;
#ifdef O_NONBLOCK
  flags |= O_NONBLOCK;
#endif
  int handle;
  for (;;) {
    handle = KESTRAL_OPEN(actual.c_str(), flags);
    if (handle >= 0 || errno != EINTR) break;
    CheckBreak();  // a signal to stop ends the wait
  }
  if (handle < 0) return OpenFailureNumber(actual, errno);
  FileStatus info;
  int result = 0;
  if (KESTRAL_FSTAT(handle, &info) != 0) {
    result = ErrorNumberFromErrno(errno);
  } else if (S_ISDIR(info.st_mode)) {
    result = io_error::kAccessDenied;
  } else if (!S_ISREG(info.st_mode)) {
    result = TextReader::kNotPlainFile;
  }
  if (result != 0) {
    KESTRAL_CLOSE(handle);
    return result;
  }
#if defined(O_NONBLOCK) && defined(F_SETFL)
  fcntl(handle, F_SETFL, fcntl(handle, F_GETFL) & ~O_NONBLOCK);
#endif
  *fd = handle;
  return 0;
}

// The folders of `name` matched ignoring case; its last component as given.
std::string ResolveFolders(const std::string& name) {
  std::string_view folder = FolderOf(name);
  if (folder.empty() || folder == "/") return name;
  return ResolveFileName(std::string(folder)) + name.substr(folder.size());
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

bool IdentityOf(const std::string& name, FileIdentity* identity) {
#ifdef _WIN32
  if (IsDeviceName(name)) return false;  // opening it would reach the printer
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE handle = CreateFileA(name.c_str(), 0, share, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  bool ok = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  if (ok) *identity = IdentityFrom(info);
  return ok;
#else
  struct stat info;
  if (stat(name.c_str(), &info) != 0) return false;
  *identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  return true;
#endif
}

std::string WhereNameLeads(const std::string& name) {
  std::string path = ResolveFileName(name);
#ifndef _WIN32
  // A link to a file that does not exist yet: creating through it makes that file.
  for (int depth = 0; depth < 16; ++depth) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    if (stat(path.c_str(), &info) == 0) break;
    char target[4096];
    ssize_t length = readlink(path.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) break;
    std::string next(target, static_cast<std::size_t>(length));
    std::string_view folder = FolderOf(path);
    if (next[0] != '/' && !folder.empty()) next = std::string(folder) + "/" + next;
    path = ResolveFileName(next);
  }
#endif
  return path;
}

// ---- TextReader ----

TextReader::~TextReader() { Close(); }

int TextReader::Open(const std::string& name) {
  Close();
  int result = OpenForReading(name, &fd_);
  if (result != 0) return result;
  room_ = std::size_t{1} << 18;
  buffer_.resize(room_ + kLinePadding);
  begin_ = end_ = 0;
  eof_ = false;
  after_return_ = false;
  only_line_feeds_ = true;
  return 0;
}

std::uint64_t TextReader::PlainFileSize() const {
  FileStatus info;
  if (fd_ < 0 || KESTRAL_FSTAT(fd_, &info) != 0) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

FileStamp TextReader::Stamp(std::uint32_t site) const {
  FileStamp stamp;
#ifdef _WIN32
  BY_HANDLE_FILE_INFORMATION info;
  auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
  if (handle == INVALID_HANDLE_VALUE || GetFileInformationByHandle(handle, &info) == 0) {
    throw RuntimeFailure{io_error::kGeneralFailure, site};
  }
  stamp.identity = IdentityFrom(info);
  stamp.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  stamp.modified = static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime}
                                              << 32) |
                                             info.ftLastWriteTime.dwLowDateTime);
#else
  struct stat info;
  if (fstat(fd_, &info) != 0) throw RuntimeFailure{ErrorNumberFromErrno(errno), site};
  stamp.identity = {static_cast<std::uint64_t>(info.st_dev),
                    static_cast<std::uint64_t>(info.st_ino)};
  stamp.size = static_cast<std::uint64_t>(info.st_size);
#ifdef __APPLE__
  const struct timespec& time = info.st_mtimespec;
#else
  const struct timespec& time = info.st_mtim;
#endif
  stamp.modified = static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
#endif
  return stamp;
}

void TextReader::Close() {
  if (fd_ >= 0) KESTRAL_CLOSE(fd_);
  fd_ = -1;
}

bool TextReader::Fill() {
  if (begin_ < end_) return true;
  begin_ = end_ = 0;
  only_line_feeds_ = true;
  return ReadMore();
}

bool TextReader::ReadMore() {
  if (eof_ || fd_ < 0) return false;
  if (begin_ > 0) {
    // What is left of the block moves to the front, so a line stays in one piece.
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  for (;;) {
    auto got = KESTRAL_READ(fd_, buffer_.data() + end_, static_cast<unsigned>(room_ - end_));
    if (got < 0 && errno == EINTR) {
      CheckBreak();  // a signal to stop ends the wait
      continue;
    }
    if (got < 0) throw RuntimeFailure{ErrorNumberFromErrno(errno), site::kSourceRead};
    if (got == 0) eof_ = true;
    // Most files end their lines with LF alone; then a line's end is its LF.
    const char* fresh = buffer_.data() + end_;
    only_line_feeds_ = only_line_feeds_ &&
                       std::memchr(fresh, '\r', static_cast<std::size_t>(got)) == nullptr &&
                       std::memchr(fresh, '\x1A', static_cast<std::size_t>(got)) == nullptr;
    end_ += static_cast<std::size_t>(got);
    return got > 0;
  }
}

void TextReader::SkipLineFeedAfterReturn() {
  if (!after_return_) return;
  after_return_ = false;
  if (Fill() && buffer_[begin_] == '\n') ++begin_;
}

bool TextReader::AtEndFromBlocks() {
  SkipLineFeedAfterReturn();
  if (!Fill()) return true;
  return buffer_[begin_] == '\x1A';
}

namespace {

// The first LF, CR or 1Ah in [p, stop), or stop. Eight bytes at a time: a byte
// equal to one of the three makes its lane of the XOR zero, and the lowest
// flagged lane is the first such byte.
const char* FindLineEnd(const char* p, const char* stop) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    for (; stop - p >= 8; p += 8) {
      std::uint64_t v;
      std::memcpy(&v, p, 8);
      std::uint64_t lf = v ^ (kOnes * '\n'), cr = v ^ (kOnes * '\r'), eof = v ^ (kOnes * 0x1A);
      std::uint64_t hit = ((lf - kOnes) & ~lf) | ((cr - kOnes) & ~cr) | ((eof - kOnes) & ~eof);
      hit &= kHigh;
      if (hit != 0) return p + std::countr_zero(hit) / 8;
    }
  }
  while (p != stop && *p != '\n' && *p != '\r' && *p != '\x1A') ++p;
  return p;
}

}  // namespace

std::string_view TextReader::ReadLineFromBlocks(std::size_t limit) {
  SkipLineFeedAfterReturn();
  Fill();
  std::size_t scanned = 0;  // characters of the line already looked at
  for (;;) {
    const char* start = buffer_.data() + begin_;
    const char* stop = buffer_.data() + end_;
    const char* p = stop;
    if (only_line_feeds_) {
      const void* lf =
          std::memchr(start + scanned, '\n', static_cast<std::size_t>(stop - start) - scanned);
      if (lf != nullptr) p = static_cast<const char*>(lf);
    } else {
      p = FindLineEnd(start + scanned, stop);
    }
    if (p != stop || eof_ || (begin_ == 0 && end_ == room_)) {
      if (p == stop && !eof_) break;  // longer than the buffer
      std::string_view line(start,
                            std::min<std::size_t>(limit, static_cast<std::size_t>(p - start)));
      begin_ += static_cast<std::size_t>(p - start);
      if (p != stop && *p != '\x1A') {  // the mark stays: AtEnd sees it
        ++begin_;
        after_return_ = *p == '\r';
      }
      return line;
    }
    scanned = static_cast<std::size_t>(p - start);  // counted from the line's start, which moves
    ReadMore();
  }
  // A line that does not fit the buffer: keep its start, skip the rest.
  long_line_.assign(buffer_.data() + begin_, std::min(limit, end_ - begin_));
  std::size_t kept = end_ - begin_;
  begin_ = end_;
  while (Fill()) {
    const char* start = buffer_.data() + begin_;
    const char* stop = buffer_.data() + end_;
    const char* p = FindLineEnd(start, stop);
    if (kept < limit)
      long_line_.append(start, std::min(limit - kept, static_cast<std::size_t>(p - start)));
    kept += static_cast<std::size_t>(p - start);
    begin_ += static_cast<std::size_t>(p - start);
    if (p == stop) continue;
    if (*p != '\x1A') {
      ++begin_;
      after_return_ = *p == '\r';
    }
    break;
  }
  std::size_t length = long_line_.size();
  long_line_.append(kLinePadding, '\0');
  return std::string_view(long_line_.data(), length);
}


// ---- ByteWriter ----

ByteWriter::~ByteWriter() { Abandon(); }

void ByteWriter::Create(const std::string& name, std::uint32_t create_site,
                        std::uint32_t write_site) {
  Abandon();
  int mode = KESTRAL_BINARY;
#ifdef _WIN32
  // A printer wants CR LF at each line end, as DOS wrote its text files.
  if (IsDeviceName(name)) mode = _O_TEXT;
#endif
  // The folders are matched ignoring case, as the source's were; the file
  // itself is created under its name as given (SUB/HELLO.COM beside sub/hello.asm).
  std::string actual = ResolveFolders(name);
  int handle;
  for (;;) {
    handle = KESTRAL_OPEN(actual.c_str(), O_WRONLY | O_CREAT | O_TRUNC | mode, KESTRAL_CREATE_MODE);
    if (handle >= 0 || errno != EINTR) break;
    CheckBreak();  // a FIFO without a reader waits; a signal to stop ends the wait
  }
  if (handle < 0) throw RuntimeFailure{OpenFailureNumber(actual, errno), create_site};
  fd_ = handle;
  write_site_ = write_site;
  buffer_.assign(kFlushSize, 0);
  used_ = 0;
}

// A piece larger than the room left goes in whole and out at once.
void ByteWriter::WriteLarge(const void* data, std::size_t size) {
  buffer_.resize(used_ + size);
  std::memcpy(buffer_.data() + used_, data, size);
  used_ += size;
  if (used_ >= kFlushSize) Flush();
}

void ByteWriter::Flush() { FlushBuffer(/*checked=*/true); }

void ByteWriter::FlushBuffer(bool checked) {
  std::size_t done = 0;
  while (done < used_) {
    auto wrote = KESTRAL_WRITE(fd_, buffer_.data() + done, static_cast<unsigned>(used_ - done));
    if (wrote < 0 && errno == EINTR) {
      if (!BreakPending()) continue;
      wrote = 0;
    }
    if (wrote < 0 || (wrote == 0 && !BreakPending())) {
      int number = wrote < 0 ? ErrorNumberFromErrno(errno) : io_error::kDiskWriteError;
      used_ = 0;
      if (checked) throw RuntimeFailure{number, write_site_};
      return;
    }
    done += static_cast<std::size_t>(wrote);
    // A plain file takes every write whole. A pipe or a device whose reader
    // waits may take a part, or none, when a signal comes: a signal to stop
    // ends the wait, and what is not written yet stays for Abandon to try.
    if (done < used_ && BreakPending()) {
      std::memmove(buffer_.data(), buffer_.data() + done, used_ - done);
      used_ -= done;
      if (checked) CheckBreak();
      return;
    }
  }
  used_ = 0;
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
  FlushBuffer(/*checked=*/false);
  KESTRAL_CLOSE(fd_);
  fd_ = -1;
  used_ = 0;
}

// ---- include files ----

namespace {

// Opens an include file; anything but a plain file is refused as access denied.
int OpenIncludeFile(const std::string& name, int* fd) {
  int result = OpenForReading(name, fd);
  return result == TextReader::kNotPlainFile ? io_error::kAccessDenied : result;
}

}  // namespace

int IncludeFileSize(const std::string& name, std::uint64_t* size) {
  int fd = -1;
  int result = OpenIncludeFile(name, &fd);
  if (result != 0) return result;
  FileStatus info;
  int status = KESTRAL_FSTAT(fd, &info);
  int error = errno;
  KESTRAL_CLOSE(fd);
  if (status != 0) throw RuntimeFailure{ErrorNumberFromErrno(error), site::kIncludeSize};
  *size = static_cast<std::uint64_t>(info.st_size);
  return 0;
}

std::uint64_t ReadIncludeFile(const std::string& name, IncludeSink sink) {
  int fd = -1;
  int result = OpenIncludeFile(name, &fd);
  if (result != 0) throw RuntimeFailure{result, site::kIncludeOpen};
  // The sink may stop the run (the boot sector is full): the file is closed then too.
  struct Closer {
    int fd;
    ~Closer() { KESTRAL_CLOSE(fd); }
  } closer{fd};
  std::uint64_t total = 0;
  unsigned char block[1 << 14];
  for (;;) {
    CheckBreak();  // a large file is read in many blocks
    auto got = KESTRAL_READ(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw RuntimeFailure{ErrorNumberFromErrno(errno), site::kIncludeRead};
    if (got == 0) break;
    sink(block, static_cast<std::size_t>(got));
    total += static_cast<std::uint64_t>(got);
  }
  return total;
}

}  // namespace platform
}  // namespace kestral
