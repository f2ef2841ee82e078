// What a program run by --run reaches of the host: standard input as its
// keyboard, standard output and error, and the files it opens by name in the
// current folder. A file the run reads or writes (the source, the .COM, the
// image, a file the program opened for reading) is never opened for writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestral::platform {

/// The program's standard output: through the console, handed on at once when
/// it is a terminal.
void ProgramWriteOutput(std::string_view bytes);
/// The program's standard error, after what waits for standard output.
void ProgramWriteError(std::string_view bytes);

/// The next byte of standard input, waiting for it; -1 at its end.
int ProgramReadInput();
/// The next byte without taking it, or -1 when none is there yet or the input
/// has ended (never waits for a terminal or a pipe).
int ProgramPeekInput();
/// True once standard input has ended and every byte of it was taken.
bool ProgramInputEnded();
/// Test seam: the input comes from `text` (nullptr: standard input again).
void ProgramInputFrom(const std::string* text);

/// How a program opens a file.
enum class ProgramAccess : std::uint8_t { kRead, kWrite, kReadWrite };

/// Opens (or with `create`, creates or empties) `name` in the current folder,
/// matched ignoring case; returns 0 and sets `fd`, or a DOS error number: 2 not
/// found, 5 access denied (a folder, a device, a file of the run when writing).
int ProgramOpenFile(const std::string& name, ProgramAccess access, bool create, int* fd);
/// Reads at most `count` bytes; returns the number read, or minus a DOS error.
long ProgramReadFile(int fd, void* data, std::size_t count);
/// Writes `count` bytes; returns the number written, or minus a DOS error.
long ProgramWriteFile(int fd, const void* data, std::size_t count);
/// Ends the file at the current position (a write of no bytes); false on failure.
bool ProgramTruncateFile(int fd);
/// Moves the position (`whence` 0 start, 1 current, 2 end); returns 0 and sets
/// `position`, or a DOS error number.
int ProgramSeekFile(int fd, std::int64_t offset, int whence, std::uint64_t* position);
void ProgramCloseFile(int fd);
/// Deletes `name`; returns 0 or a DOS error number (5 for a file of the run).
int ProgramDeleteFile(const std::string& name);

/// Reads the plain file `name` whole; returns 0, or the DOS error number.
int ReadWholeFile(const std::string& name, std::string* contents);

/// The host's local date and time.
struct HostTime {
  int year, month, day, weekday;  // weekday 0 is Sunday
  int hour, minute, second, hundredths;
};
HostTime HostTimeNow();

/// Reads `count` bytes at `offset` of the floppy image of `drive` (a.img, b.img)
/// and gives the image's size; false when it cannot be read whole.
bool ProgramReadImage(std::uint8_t drive, std::uint64_t offset, void* data, std::size_t count,
                      std::uint64_t* image_size);

}  // namespace kestral::platform
