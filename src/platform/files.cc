// POSIX and Windows file access. Every checked operation throws RuntimeFailure
// with the DOS-style error number; the unchecked opens return it instead. Here
// the opens, the byte files written and the include files read; the names are
// file_names.cc's, the source text text_reader.cc's.
#include "platform/files.h"

#include <cstdio>
#include <cstdlib>

#include "platform/console.h"
#include "platform/failures.h"
#include "platform/file_access.h"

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

// The error number of a failed open: a name whose folder does not exist is
// "path not found", as DOS says, not "file not found"; for a link that leads
// nowhere, the folder is the one it leads into.
int OpenFailureNumber(const std::string& name, int error) {
  if (error == ENOENT) {
    std::string folder(FolderOf(WhereNameLeads(name)));
    FileIdentity ignored;
    if (!folder.empty() && !IdentityOf(folder, &ignored)) return io_error::kPathNotFound;
  }
  return ErrorNumberFromErrno(error);
}

// A device or a pipe could be read without end, and not again from its start:
// only a plain file is taken.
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

// ---- ByteWriter ----

namespace {

// Removes the file the run made under `name` and that is still `made`: the
// file itself, where the name's links lead, never a link on the way.
void RemoveMadeFile(const std::string& name, FileIdentity made) {
#ifdef _WIN32
  FileIdentity named;
  if (IdentityOf(name, &named) && named == made) std::remove(name.c_str());
#else
  char* real = realpath(name.c_str(), nullptr);
  if (real == nullptr) return;
  struct stat info;
  if (lstat(real, &info) == 0 && S_ISREG(info.st_mode) &&
      FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                   static_cast<std::uint64_t>(info.st_ino)} == made) {
    unlink(real);
  }
  std::free(real);
#endif
}

}  // namespace

ByteWriter::~ByteWriter() { Abandon(); }

void ByteWriter::Open(const std::string& name, std::uint32_t create_site,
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
  // Nothing is emptied here: the file is first opened as it is, and made only
  // when it does not exist, so that the run can tell which file it has.
  bool made = false;
  int handle;
  for (;;) {
    handle = KESTRAL_OPEN(actual.c_str(), O_WRONLY | mode);
    if (handle < 0 && errno == ENOENT) {
      handle = KESTRAL_OPEN(actual.c_str(), O_WRONLY | O_CREAT | mode, KESTRAL_CREATE_MODE);
      made = handle >= 0;
    }
    if (handle >= 0 || errno != EINTR) break;
    CheckBreak();  // a FIFO without a reader waits; a signal to stop ends the wait
  }
  if (handle < 0) throw RuntimeFailure{OpenFailureNumber(actual, errno), create_site};
  fd_ = handle;
  name_ = actual;
  // A name that did not exist may have met a file made meanwhile: only an empty
  // file counts as made here, so that no one else's bytes are ever removed.
  FileStatus info;
  made_ = made && KESTRAL_FSTAT(handle, &info) == 0 && info.st_size == 0;
  emptied_ = false;
  create_site_ = create_site;
  write_site_ = write_site;
  buffer_.assign(kFlushSize, 0);
  used_ = 0;
}

FileIdentity ByteWriter::Identity() const {
  FileIdentity identity;
  if (!HandleIdentity(fd_, &identity)) throw RuntimeFailure{io_error::kGeneralFailure, create_site_};
  return identity;
}

void ByteWriter::Empty() {
  emptied_ = true;
  if (!IsPlainFile(fd_)) return;
#ifdef _WIN32
  if (_chsize_s(fd_, 0) != 0) throw RuntimeFailure{ErrorNumberFromErrno(errno), create_site_};
#else
  int result;
  do {
    result = ftruncate(fd_, 0);
  } while (result != 0 && errno == EINTR);
  if (result != 0) throw RuntimeFailure{ErrorNumberFromErrno(errno), create_site_};
#endif
}

void ByteWriter::Create(const std::string& name, std::uint32_t create_site,
                        std::uint32_t write_site) {
  Open(name, create_site, write_site);
  Empty();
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
      if (checked) EndWaitOnBreak();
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
  FileIdentity opened;
  const bool remove = made_ && !emptied_ && HandleIdentity(fd_, &opened);
  KESTRAL_CLOSE(fd_);
  if (remove) RemoveMadeFile(name_, opened);
  fd_ = -1;
  used_ = 0;
  made_ = false;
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

std::uint64_t ReadIncludeFile(const std::string& name, IncludeCheck check, IncludeSink sink) {
  int fd = -1;
  int result = OpenIncludeFile(name, &fd);
  if (result != 0) throw RuntimeFailure{result, site::kIncludeOpen};
  // The sink may stop the run (the boot sector is full): the file is closed then too.
  struct Closer {
    int fd;
    ~Closer() { KESTRAL_CLOSE(fd); }
  } closer{fd};
  // The file read is the one its handle has, whatever the name leads to now.
  FileIdentity identity;
  if (!HandleIdentity(fd, &identity)) {
    throw RuntimeFailure{io_error::kGeneralFailure, site::kIncludeOpen};
  }
  check(name, identity);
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
