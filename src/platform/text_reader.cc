// The source text, read in large blocks and given out a line at a time; the
// usual line, ended by LF alone, is found by memchr inline (files.h), the rest
// here.
#include "platform/console.h"
#include "platform/failures.h"
#include "platform/file_access.h"

namespace kestral::platform {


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

}  // namespace kestral::platform
