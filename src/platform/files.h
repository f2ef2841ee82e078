// Files as the assembler sees them: a source text read line by line in large
// blocks, byte files written through a buffer, and include files read whole.
// A name that does not exist is looked up again ignoring the case of a to z,
// component by component, as a DOS file system would match it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace kestral::platform {

/// The name under which `name` exists: itself, or the same path with each missing
/// component replaced by the first entry (in byte order) that matches it ignoring
/// the case of a to z. Returns `name` unchanged when nothing matches.
std::string ResolveFileName(const std::string& name);

/// Where `name` leads: ResolveFileName's match, and a link there that leads to
/// no file yet followed to the place where creating through it makes one.
std::string WhereNameLeads(const std::string& name);

/// The folder part of a name, up to its last separator ("" for none, "/" for a
/// file in the root folder).
std::string_view FolderOf(std::string_view name);
/// The last component of a name, after its last separator.
std::string_view LastComponentOf(std::string_view name);

/// True when both names are equal ignoring the case of a to z.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

/// What tells a file from every other, however it is named: the device and the
/// inode (on Windows the volume serial number and the file index).
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};

/// The identity of the file (or folder) `name` leads to, links followed; false
/// when there is none.
bool IdentityOf(const std::string& name, FileIdentity* identity);

/// A file and the version of it: its identity, size and last write time.
struct FileStamp {
  FileIdentity identity;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // nanoseconds, or the platform's finest unit
  bool operator==(const FileStamp&) const = default;
};

/// A text file read line by line. Lines end at LF, CR LF or a lone CR; the text
/// ends where no character remains or at the first 1Ah.
class TextReader {
 public:
  /// A line given by ReadLine is followed in memory by at least this many bytes
  /// that may be read (of no particular value), so a scan may load whole blocks.
  static constexpr std::size_t kLinePadding = 64;

  TextReader() = default;
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;
  ~TextReader();

  /// Open gives this for a name that is not a plain file (a pipe, a terminal, a
  /// device), which could not be read again from its start.
  static constexpr int kNotPlainFile = -1;

  /// Opens the file without waiting for a writer; returns 0, the error number
  /// when it cannot be opened (2 when it does not exist, 3 when its folder does
  /// not), or kNotPlainFile.
  int Open(const std::string& name);
  /// The stamp of the open file, taken from the open handle; a failure ends the
  /// run with the report at `site`.
  FileStamp Stamp(std::uint32_t site) const;
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  /// The file's size in bytes; 0 when it cannot be had.
  std::uint64_t PlainFileSize() const;
  /// True when no character remains or the next one is 1Ah.
  bool AtEnd() {
    // Mostly the next line is already in the buffer.
    if (!after_return_ && begin_ < end_) return buffer_[begin_] == '\x1A';
    return AtEndFromBlocks();
  }
  /// Reads the next line and gives at most its first `limit` characters, skipping
  /// the rest of a longer line. The text stays valid until the next read and is
  /// followed by kLinePadding readable bytes.
  std::string_view ReadLine(std::size_t limit) {
    // The usual line, whole in the buffer and ended by LF alone, is taken here.
    if (only_line_feeds_ && !after_return_ && begin_ < end_) {
      const char* start = buffer_.data() + begin_;
      if (const void* lf = std::memchr(start, '\n', end_ - begin_)) {
        std::size_t length = static_cast<std::size_t>(static_cast<const char*>(lf) - start);
        begin_ += length + 1;
        return {start, length < limit ? length : limit};
      }
    }
    return ReadLineFromBlocks(limit);
  }
  /// The buffered text from the next line on, when its lines end in LF alone and
  /// none is split by a 1Ah, so that a caller may look for the next line's end
  /// itself; empty otherwise. It is followed by kLinePadding readable bytes.
  std::string_view Ahead() const {
    if (only_line_feeds_ && !after_return_ && begin_ < end_) {
      return {buffer_.data() + begin_, end_ - begin_};
    }
    return {};
  }
  /// Takes the next line, of `length` characters, which the caller found in
  /// Ahead() to end at an LF: the same as a ReadLine that gave it.
  void SkipLine(std::size_t length) { begin_ += length + 1; }

 private:
  std::string_view ReadLineFromBlocks(std::size_t limit);
  bool AtEndFromBlocks();
  bool Fill();      // false at the end of the file
  bool ReadMore();  // appends to the buffer what the file still has; false at its end
  void SkipLineFeedAfterReturn();

  int fd_ = -1;
  std::vector<char> buffer_;  // the block, then kLinePadding bytes never filled
  std::size_t room_ = 0;      // the bytes of the buffer a read may fill
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  bool after_return_ = false;     // a CR ended the last line: an LF next belongs to it
  bool only_line_feeds_ = false;  // the buffer holds no CR and no 1Ah
  std::string long_line_;         // the kept part of a line longer than the buffer, and padding
};

/// A file written through a buffer; every write is checked, and the bytes handed
/// over before a failure or an early end are in the file once Flush has run.
class ByteWriter {
 public:
  ByteWriter() = default;
  ByteWriter(const ByteWriter&) = delete;
  ByteWriter& operator=(const ByteWriter&) = delete;
  ~ByteWriter();

  /// Opens the file for writing, making it when it does not exist, and empties
  /// nothing: Identity tells which file it is before anything in it is lost. A
  /// FIFO without a reader waits, and a signal to stop ends the wait; a failure
  /// ends the run with the report at `create_site`.
  void Open(const std::string& name, std::uint32_t create_site, std::uint32_t write_site);
  /// The identity of the open file, taken from its handle.
  FileIdentity Identity() const;
  /// Empties the open file, if it is a plain file (a FIFO or a device holds
  /// nothing to empty); a failure ends the run.
  void Empty();
  /// Open and Empty at once.
  void Create(const std::string& name, std::uint32_t create_site, std::uint32_t write_site);
  void Write(const void* data, std::size_t size) {
    // The usual piece, a byte of code or a listing line, is copied in here.
    if (size <= buffer_.size() - used_) {
      std::memcpy(buffer_.data() + used_, data, size);
      used_ += size;
      if (used_ >= kFlushSize) Flush();
      return;
    }
    WriteLarge(data, size);
  }
  void Write(std::string_view text) { Write(text.data(), text.size()); }
  /// Hands the buffer to the file; a failure ends the run with the report.
  void Flush();
  /// Flushes and closes; a failure ends the run with the report.
  void Close();
  /// Flushes what it can and closes, reporting nothing (used on every early way
  /// out); a write that a signal interrupts is given up. A file that Open made
  /// and that was never emptied is removed again, when its name still leads to it.
  void Abandon();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  static constexpr std::size_t kFlushSize = 1 << 16;
  void WriteLarge(const void* data, std::size_t size);
  // Writes the buffer; with `checked` a failure ends the run, else it ends the writing.
  void FlushBuffer(bool checked);

  int fd_ = -1;
  std::string name_;       // as opened, its folders matched ignoring case
  bool made_ = false;      // Open made the file
  bool emptied_ = false;   // Empty has run: the file is the run's own now
  std::uint32_t create_site_ = 0;
  std::uint32_t write_site_ = 0;
  std::vector<unsigned char> buffer_;  // its size is the room; the first used_ bytes wait
  std::size_t used_ = 0;
};

/// Opens an include file and gives its size in bytes; returns 0, or the error
/// number when it cannot be opened (5 for anything but a plain file, 3 when its
/// folder does not exist). A failure to take the size ends the run.
int IncludeFileSize(const std::string& name, std::uint64_t* size);

/// Receives an include file's bytes, block by block.
using IncludeSink = void (*)(const unsigned char* bytes, std::size_t count);
/// Is given the identity of an include file's handle before a byte is read.
using IncludeCheck = void (*)(const std::string& name, FileIdentity identity);

/// Opens an include file, hands the identity of its handle to `check`, then
/// reads it from start to end into `sink` and returns the number of bytes
/// read; a failure to open or read it ends the run.
std::uint64_t ReadIncludeFile(const std::string& name, IncludeCheck check, IncludeSink sink);

}  // namespace kestral::platform
