// Sector access on disk image files. The run opens its image once and reads
// and writes the sector through that handle, so a name swapped during the run
// changes nothing; without it, each call opens the image afresh. Each of the
// driver's attempts is a real attempt at the file.
#include "platform/disk.h"

#include <cstdio>

#include "platform/file_access.h"

namespace kestral::platform {
namespace {

// The image the run has open: its drive and handle (-1 while none is).
struct OpenImage {
  int drive = -1;
  int fd = -1;
};
OpenImage image;

#ifdef _WIN32
int ReadAt(int fd, std::uint8_t* bytes, int count, int at) {
  if (_lseek(fd, at, SEEK_SET) != at) return -1;
  return _read(fd, bytes, static_cast<unsigned>(count));
}
bool WriteWhole(int fd, const std::uint8_t* sector) {
  return _lseek(fd, 0, SEEK_SET) == 0 && _write(fd, sector, kSectorSize) == kSectorSize &&
         _commit(fd) == 0;
}
#else
int ReadAt(int fd, std::uint8_t* bytes, int count, int at) {
  ssize_t got;
  do {
    got = pread(fd, bytes, static_cast<std::size_t>(count), at);
  } while (got < 0 && errno == EINTR);
  return static_cast<int>(got);
}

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

// One request for the whole sector; a part written counts as a failed attempt.
bool WriteWhole(int fd, const std::uint8_t* sector) {
  ssize_t wrote;
  do {
    wrote = pwrite(fd, sector, kSectorSize, 0);
  } while (wrote < 0 && errno == EINTR);
  return wrote == kSectorSize && FlushToDisk(fd);
}
#endif

int OpenImageFile(std::uint8_t drive, int flags) {
  int fd;
  do {
    fd = KESTRAL_OPEN(DriveImageName(drive), flags | KESTRAL_BINARY);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

const char* DriveImageName(std::uint8_t drive) { return drive == 0 ? "a.img" : "b.img"; }

int OpenDriveImage(std::uint8_t drive) {
  CloseDriveImage();
  // No O_CREAT and no O_TRUNC: a missing image is a drive without a disk, and
  // the rest of an existing image must stay as it is. A FIFO is not waited on.
  int nonblocking = 0;
#ifdef O_NONBLOCK
  nonblocking = O_NONBLOCK;
#endif
  int fd = OpenImageFile(drive, O_RDWR | nonblocking);
  if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    fd = OpenImageFile(drive, O_RDONLY | nonblocking);
  }
  if (fd < 0) return OpenFailureNumber(DriveImageName(drive), errno);
  if (!IsPlainFile(fd)) {
    KESTRAL_CLOSE(fd);
    return TextReader::kNotPlainFile;
  }
#if defined(O_NONBLOCK) && defined(F_SETFL)
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
#endif
  image = {drive, fd};
  return 0;
}

bool DriveImageIdentity(FileIdentity* identity) {
  return image.fd >= 0 && HandleIdentity(image.fd, identity);
}

void CloseDriveImage() {
  if (image.fd >= 0) KESTRAL_CLOSE(image.fd);
  image = {};
}

bool ReadSector(std::uint8_t drive, std::uint8_t* sector) {
  const bool own = image.fd >= 0 && image.drive == drive;
  int fd = own ? image.fd : OpenImageFile(drive, O_RDONLY);
  if (fd < 0) return false;
  // A device may deliver the sector in pieces; an image that ends first is too short.
  int got = 0;
  while (got < kSectorSize) {
    int part = ReadAt(fd, sector + got, kSectorSize - got, got);
    if (part <= 0) break;
    got += part;
  }
  if (!own) KESTRAL_CLOSE(fd);
  return got == kSectorSize;
}

bool WriteSector(std::uint8_t drive, const std::uint8_t* sector) {
  const bool own = image.fd >= 0 && image.drive == drive;
  int fd = own ? image.fd : OpenImageFile(drive, O_WRONLY);
  if (fd < 0) return false;
  bool ok = WriteWhole(fd, sector);
  if (!own) ok = KESTRAL_CLOSE(fd) == 0 && ok;
  return ok;
}

}  // namespace kestral::platform
