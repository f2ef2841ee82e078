// Files as the assembler sees them: a source text read line by line in large
// blocks, byte files written through a buffer, and include files read whole.
// A name that does not exist is looked up again ignoring the case of a to z,
// component by component, as a DOS file system would match it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestral::platform {

/// The name under which `name` exists: itself, or the same path with each missing
/// component replaced by the first entry (in byte order) that matches it ignoring
/// the case of a to z. Returns `name` unchanged when nothing matches.
std::string ResolveFileName(const std::string& name);

/// True when both names exist and are the same file.
bool IsSameFile(const std::string& a, const std::string& b);

/// A text file read line by line. Lines end at LF, CR LF or a lone CR; the text
/// ends where no character remains or at the first 1Ah.
class TextReader {
 public:
  TextReader() = default;
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;
  ~TextReader();

  /// Opens the file; returns 0, or the error number when it cannot be opened
  /// (2 when it does not exist).
  int Open(const std::string& name);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  /// True when no character remains or the next one is 1Ah.
  bool AtEnd();
  /// Reads the next line into `line`, keeping at most `limit` characters and
  /// skipping the rest of a longer line.
  void ReadLine(std::string& line, std::size_t limit);

 private:
  bool Fill();  // false at the end of the file

  int fd_ = -1;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
};

/// A file written through a buffer; every write is checked, and the bytes handed
/// over before a failure or an early end are in the file once Flush has run.
class ByteWriter {
 public:
  ByteWriter() = default;
  ByteWriter(const ByteWriter&) = delete;
  ByteWriter& operator=(const ByteWriter&) = delete;
  ~ByteWriter();

  /// Creates or empties the file; a failure ends the run with the report at `site`.
  void Create(const std::string& name, std::uint32_t create_site, std::uint32_t write_site);
  void Write(const void* data, std::size_t size);
  void Write(std::string_view text) { Write(text.data(), text.size()); }
  /// Hands the buffer to the file; a failure ends the run with the report.
  void Flush();
  /// Flushes and closes; a failure ends the run with the report.
  void Close();
  /// Flushes what it can and closes, reporting nothing (used on every early way out).
  void Abandon();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::uint32_t write_site_ = 0;
  std::vector<unsigned char> buffer_;
};

/// Opens an include file and gives its size in bytes; returns 0, or the error
/// number when it cannot be opened. A failure to take the size ends the run.
int IncludeFileSize(const std::string& name, std::uint64_t* size);

/// Reads an include file whole; a failure to open or read it ends the run.
void ReadIncludeFile(const std::string& name, std::vector<unsigned char>* bytes);

}  // namespace kestral::platform
