// What the file code of this folder shares: the system calls under one name on
// POSIX and Windows, and the helpers that more than one of its files uses.
// Only the platform layer's own files include it.
#pragma once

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

#include <string>
#include <string_view>

#include "platform/files.h"

namespace kestral::platform {

#ifdef _WIN32
/// The name of a DOS device such as prn: it reaches the device, not a file.
bool IsDeviceName(std::string_view name);
/// The identity in a file's handle information.
FileIdentity IdentityFrom(const BY_HANDLE_FILE_INFORMATION& info);
#endif

/// The identity of the file open as `fd`; false when it cannot be had.
bool HandleIdentity(int fd, FileIdentity* identity);

/// True when the file open as `fd` is a plain file.
bool IsPlainFile(int fd);

/// The folders of `name` matched ignoring case (ResolveFileName); its last
/// component as given.
std::string ResolveFolders(const std::string& name);

/// The error number of a failed open of `name` with errno `error`.
int OpenFailureNumber(const std::string& name, int error);

/// Opens `name` for reading, never waiting for a writer; returns 0 and sets
/// `fd`, or the error number (a folder: access denied), or
/// TextReader::kNotPlainFile for anything but a plain file.
int OpenForReading(const std::string& name, int* fd);

}  // namespace kestral::platform
