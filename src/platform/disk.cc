// Sector access on disk image files. A link named a.img or b.img may point at
// an image elsewhere or at a real drive's device. Every call opens the image
// afresh, so each of the driver's attempts is a real attempt at the file.
#include "platform/disk.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace kestral::platform {

const char* DriveImageName(std::uint8_t drive) { return drive == 0 ? "a.img" : "b.img"; }

#ifdef _WIN32

bool ReadSector(std::uint8_t drive, std::uint8_t* sector) {
  int fd = _open(DriveImageName(drive), _O_RDONLY | _O_BINARY);
  if (fd < 0) return false;
  int got = 0;
  while (got < kSectorSize) {
    int part = _read(fd, sector + got, kSectorSize - got);
    if (part <= 0) break;
    got += part;
  }
  _close(fd);
  return got == kSectorSize;
}

bool WriteSector(std::uint8_t drive, const std::uint8_t* sector) {
  int fd = _open(DriveImageName(drive), _O_WRONLY | _O_BINARY);
  if (fd < 0) return false;
  bool ok = _lseek(fd, 0, SEEK_SET) == 0 && _write(fd, sector, kSectorSize) == kSectorSize &&
            _commit(fd) == 0;
  return _close(fd) == 0 && ok;
}

#else

namespace {

// The data must be on the medium, not only in the system's cache.
bool FlushToDisk(int fd) {
#ifdef F_FULLFSYNC
  if (fcntl(fd, F_FULLFSYNC) == 0) return true;
#endif
  int result;
  do {
    result = fsync(fd);
  } while (result < 0 && errno == EINTR);
  return result == 0;
}

}  // namespace

bool ReadSector(std::uint8_t drive, std::uint8_t* sector) {
  int fd;
  do {
    fd = open(DriveImageName(drive), O_RDONLY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  // A device may deliver the sector in pieces; an image that ends first is too short.
  ssize_t got = 0;
  while (got < kSectorSize) {
    ssize_t part = pread(fd, sector + got, static_cast<std::size_t>(kSectorSize - got), got);
    if (part < 0 && errno == EINTR) continue;
    if (part <= 0) break;
    got += part;
  }
  close(fd);
  return got == kSectorSize;
}

bool WriteSector(std::uint8_t drive, const std::uint8_t* sector) {
  // No O_CREAT and no O_TRUNC: a missing image is a drive without a disk, and
  // the rest of an existing image must stay as it is.
  int fd;
  do {
    fd = open(DriveImageName(drive), O_WRONLY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  // One request for the whole sector; a part written counts as a failed attempt.
  ssize_t wrote;
  do {
    wrote = pwrite(fd, sector, kSectorSize, 0);
  } while (wrote < 0 && errno == EINTR);
  bool ok = wrote == kSectorSize && FlushToDisk(fd);
  return close(fd) == 0 && ok;
}

#endif

}  // namespace kestral::platform
