#include "shell/services/text_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace shell {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr mode_t kNewFileMode = 0600;
// What a replaced file keeps of its mode: what the page writes holds account data, so whatever its
// group and others could do with the old file goes (and so do set-id and sticky bits).
constexpr mode_t kKeptModeBits = S_IRWXU;
// g_mkstemp_full puts six letters or digits in place of the X's.
constexpr std::string_view kTemporarySuffix = ".XXXXXX";
constexpr std::size_t kReadChunk = 64 * 1024;

// Continuation bytes after a lead byte: how many, and the range the first one must fall in
// (narrower than 80..BF where overlong forms, surrogates or values above U+10FFFF would start).
struct LeadByte {
  int continuationCount = -1;  // -1: never starts a well-formed sequence
  unsigned char firstLow = 0x80;
  unsigned char firstHigh = 0xBF;
};

LeadByte classifyLead(unsigned char byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return {1};
  if (byte == 0xE0) return {2, 0xA0, 0xBF};
  if (byte == 0xED) return {2, 0x80, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return {2};
  if (byte == 0xF0) return {3, 0x90, 0xBF};
  if (byte >= 0xF1 && byte <= 0xF3) return {3};
  if (byte == 0xF4) return {3, 0x80, 0x8F};
  return {};
}

std::string systemError(std::string_view action, const std::filesystem::path& file, int error) {
  return "cannot " + std::string(action) + " " + file.string() + ": " + std::strerror(error);
}

// An open file, closed when it goes.
class OpenFile {
 public:
  explicit OpenFile(int descriptor) : fd_(descriptor) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  int descriptor() const { return fd_; }

 private:
  int fd_;
};

// The temporary file of one write: removed again unless it was renamed into place.
class TemporaryFile {
 public:
  TemporaryFile(std::string path, int descriptor) : path_(std::move(path)), fd_(descriptor) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!renamed_) ::unlink(path_.c_str());
  }

  int descriptor() const { return fd_; }
  const std::string& path() const { return path_; }

  // Closing can report a late write error, so it is checked like the writes.
  int close() {
    int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }
  void markRenamed() { renamed_ = true; }

 private:
  std::string path_;
  int fd_;
  bool renamed_ = false;
};

int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// Makes the rename itself durable. The new content is already in place, so a failure here is
// not reported: the write has happened.
void syncFolder(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Removes what earlier writes of this file left when they were cut short: our own temporary files
// beside it, regular files of this user only.
void removeLeftTemporaries(const std::filesystem::path& folder, const std::string& target) {
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return;
  const int folderFd = ::dirfd(listing);
  while (const dirent* entry = ::readdir(listing)) {
    if (!isTemporaryFileOf(entry->d_name, target)) continue;
    struct stat info {};
    if (::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) {
      ::unlinkat(folderFd, entry->d_name, 0);
    }
  }
  ::closedir(listing);
}

}  // namespace

std::string decodeUtf8Lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t position = 0;
  while (position < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[position]);
    if (lead < 0x80) {
      text += static_cast<char>(lead);
      ++position;
      continue;
    }
    const LeadByte rule = classifyLead(lead);
    std::size_t next = position + 1;
    int accepted = 0;
    unsigned char low = rule.firstLow;
    unsigned char high = rule.firstHigh;
    while (accepted < rule.continuationCount && next < bytes.size()) {
      const auto byte = static_cast<unsigned char>(bytes[next]);
      if (byte < low || byte > high) break;
      low = 0x80;
      high = 0xBF;
      ++next;
      ++accepted;
    }
    if (rule.continuationCount > 0 && accepted == rule.continuationCount) {
      text.append(bytes.substr(position, next - position));
    } else {
      text.append(kReplacementCharacter);
    }
    position = next;
  }
  return text;
}

common::Result<std::string> readTextFile(const std::filesystem::path& file) {
  const std::string notRegular = "cannot read " + file.string() + ": not a regular file";
  // Looked at before it is opened: opening a device can do something by itself.
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return common::fail(systemError("read", file, errno));
  if (!S_ISREG(info.st_mode)) return common::fail(notRegular);
  // Without O_NONBLOCK, a FIFO put in the file's place meanwhile would hold the open until a
  // writer came.
  const OpenFile opened(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  const int fd = opened.descriptor();
  if (fd < 0) return common::fail(systemError("read", file, errno));
  if (::fstat(fd, &info) != 0) return common::fail(systemError("read", file, errno));
  if (!S_ISREG(info.st_mode)) return common::fail(notRegular);

  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char chunk[kReadChunk];
  while (true) {
    const ssize_t count = ::read(fd, chunk, sizeof chunk);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      return common::fail(systemError("read", file, errno));
    }
    bytes.append(chunk, static_cast<std::size_t>(count));
  }
  std::string_view text = bytes;
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  return decodeUtf8Lossy(text);
}

bool isTemporaryFileOf(std::string_view name, std::string_view target) {
  const std::size_t stem = 1 + target.size() + 1;
  if (name.size() != stem + kTemporarySuffix.size() - 1 || name[0] != '.' ||
      name.substr(1, target.size()) != target || name[stem - 1] != '.') {
    return false;
  }
  for (char c : name.substr(stem)) {
    if (!g_ascii_isalnum(c)) return false;
  }
  return true;
}

common::Result<void> replaceFileContent(const std::filesystem::path& file, std::string_view bytes,
                                        const ReplaceCheck& mayReplace) {
  struct stat existing {};
  bool replacing = false;
  if (::stat(file.c_str(), &existing) == 0) {
    if (!S_ISREG(existing.st_mode)) {
      return common::fail("cannot write " + file.string() + ": not a regular file");
    }
    replacing = true;
  } else if (errno != ENOENT) {
    return common::fail(systemError("write", file, errno));
  }

  std::filesystem::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  const std::string name = file.filename().string();
  removeLeftTemporaries(folder, name);
  std::string pattern = (folder / ("." + name + std::string(kTemporarySuffix))).string();
  int fd = g_mkstemp_full(pattern.data(), O_RDWR | O_CLOEXEC, kNewFileMode);
  if (fd < 0) return common::fail(systemError("write", file, errno));
  TemporaryFile temporary(std::move(pattern), fd);

  if (int error = writeAll(fd, bytes)) return common::fail(systemError("write", file, error));
  if (replacing) {
    if (::fchmod(fd, existing.st_mode & kKeptModeBits) != 0) {
      return common::fail(systemError("keep the mode of", file, errno));
    }
    // Only root can give a file away; for anyone else the owner is already the same.
    if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()) {
      (void)::fchown(fd, existing.st_uid, existing.st_gid);
    }
  }
  if (::fsync(fd) != 0) return common::fail(systemError("write", file, errno));
  if (int error = temporary.close()) return common::fail(systemError("write", file, error));
  if (mayReplace) {
    if (auto allowed = mayReplace(); !allowed) return allowed;
  }
  if (::rename(temporary.path().c_str(), file.c_str()) != 0) {
    return common::fail(systemError("write", file, errno));
  }
  temporary.markRenamed();
  syncFolder(folder);
  return {};
}

}  // namespace shell
