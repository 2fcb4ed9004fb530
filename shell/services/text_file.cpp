#include "shell/services/text_file.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace shell {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr mode_t kNewFileMode = 0600;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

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
  gchar* contents = nullptr;
  gsize length = 0;
  GError* rawError = nullptr;
  if (!g_file_get_contents(file.c_str(), &contents, &length, &rawError)) {
    GErrorPtr error(rawError);
    return common::fail(error->message);
  }
  std::unique_ptr<gchar, decltype(&g_free)> owned(contents, &g_free);
  std::string_view bytes(contents, length);
  if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
  return decodeUtf8Lossy(bytes);
}

common::Result<void> replaceFileContent(const std::filesystem::path& file, std::string_view bytes) {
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
  std::string pattern = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
  int fd = g_mkstemp_full(pattern.data(), O_RDWR | O_CLOEXEC, kNewFileMode);
  if (fd < 0) return common::fail(systemError("write", file, errno));
  TemporaryFile temporary(std::move(pattern), fd);

  if (int error = writeAll(fd, bytes)) return common::fail(systemError("write", file, error));
  if (replacing) {
    if (::fchmod(fd, existing.st_mode & 07777) != 0) {
      return common::fail(systemError("keep the mode of", file, errno));
    }
    // Only root can give a file away; for anyone else the owner is already the same.
    if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()) {
      (void)::fchown(fd, existing.st_uid, existing.st_gid);
    }
  }
  if (::fsync(fd) != 0) return common::fail(systemError("write", file, errno));
  if (int error = temporary.close()) return common::fail(systemError("write", file, error));
  if (::rename(temporary.path().c_str(), file.c_str()) != 0) {
    return common::fail(systemError("write", file, errno));
  }
  temporary.markRenamed();
  syncFolder(folder);
  return {};
}

}  // namespace shell
