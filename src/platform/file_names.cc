// Names as a DOS file system matches them: a component that does not exist is
// looked up again ignoring the case of a to z; and what tells one file from
// another, however it is named.
#include "platform/file_access.h"

namespace kestral::platform {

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
namespace {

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

}  // namespace
#endif

std::string ResolveFolders(const std::string& name) {
  std::string_view folder = FolderOf(name);
  if (folder.empty() || folder == "/") return name;
  return ResolveFileName(std::string(folder)) + name.substr(folder.size());
}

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

bool HandleIdentity(int fd, FileIdentity* identity) {
#ifdef _WIN32
  BY_HANDLE_FILE_INFORMATION info;
  auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE || GetFileInformationByHandle(handle, &info) == 0) {
    return false;
  }
  *identity = IdentityFrom(info);
  return true;
#else
  struct stat info;
  if (fstat(fd, &info) != 0) return false;
  *identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  return true;
#endif
}

bool IsPlainFile(int fd) {
  FileStatus info;
  return KESTRAL_FSTAT(fd, &info) == 0 && S_ISREG(info.st_mode);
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

}  // namespace kestral::platform
