// Sector access on disk image files. A link named a.img or b.img may point at
// an image elsewhere or at a real drive's device.
#include "platform/disk.h"

#include <fcntl.h>

#include <cerrno>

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
  int got = _read(fd, sector, kSectorSize);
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

bool ReadSector(std::uint8_t drive, std::uint8_t* sector) {
  int fd = open(DriveImageName(drive), O_RDONLY);
  if (fd < 0) return false;
  ssize_t got;
  do {
    got = pread(fd, sector, kSectorSize, 0);
  } while (got < 0 && errno == EINTR);
  close(fd);
  return got == kSectorSize;
}

bool WriteSector(std::uint8_t drive, const std::uint8_t* sector) {
  // No O_CREAT and no O_TRUNC: a missing image is a drive without a disk, and
  // the rest of an existing image must stay as it is.
  int fd = open(DriveImageName(drive), O_WRONLY);
  if (fd < 0) return false;
  ssize_t wrote;
  do {
    wrote = pwrite(fd, sector, kSectorSize, 0);
  } while (wrote < 0 && errno == EINTR);
  bool ok = wrote == kSectorSize && fsync(fd) == 0;
  return close(fd) == 0 && ok;
}

#endif

}  // namespace kestral::platform
