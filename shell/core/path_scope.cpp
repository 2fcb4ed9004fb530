#include "shell/core/path_scope.h"

#include <glib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

namespace shell {

namespace {

namespace fs = std::filesystem;
using manifest::GlobPattern;

constexpr std::string_view kTraversalRefusal =
    "cannot traverse directory, rewrite the path without the use of `../`";
constexpr std::string_view kExtendedLengthPrefix = "\\\\?\\";

// One component of a pattern path: literal text (a real folder name, matched exactly) or pattern
// text as written in a scope entry.
struct PatternPart {
  std::string text;
  bool literal = false;
};

struct GFreeDeleter {
  void operator()(gchar* text) const { g_free(text); }
};

// The real components of a Linux path: "/" is the only separator there.
std::vector<std::string_view> realComponents(const std::string& path) {
  return manifest::splitPathComponents(path, false);
}

std::vector<PatternPart> literalParts(const fs::path& path) {
  std::vector<PatternPart> parts;
  const std::string text = path.generic_string();
  for (std::string_view component : realComponents(text)) {
    parts.push_back(PatternPart{std::string(component), true});
  }
  return parts;
}

void addCompiled(std::vector<GlobPattern>& patterns, const std::vector<std::string>& components) {
  auto compiled = GlobPattern::compileComponents(components);
  if (!compiled) return;  // a malformed entry matches nothing
  for (const GlobPattern& existing : patterns) {
    if (existing.text() == compiled->text()) return;
  }
  patterns.push_back(std::move(*compiled));
}

// The pattern as written, and the same pattern on the canonical form of its longest leading part
// that exists on disk, so that a folder reached through a symbolic link still matches.
std::vector<GlobPattern> compileParts(const std::vector<PatternPart>& parts) {
  std::vector<GlobPattern> patterns;
  std::vector<std::string> written;
  for (const PatternPart& part : parts) {
    written.push_back(part.literal ? manifest::escapeGlob(part.text) : part.text);
  }
  addCompiled(patterns, written);

  const bool absolute = !parts.empty() && parts.front().literal && parts.front().text.empty();
  if (!absolute) return patterns;
  fs::path prefix = "/";
  std::size_t existing = 1;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    if (!parts[i].literal && manifest::hasGlobCharacters(parts[i].text)) break;
    std::error_code error;
    if (!fs::exists(prefix / parts[i].text, error)) break;
    prefix /= parts[i].text;
    existing = i + 1;
  }
  if (existing <= 1) return patterns;
  std::error_code error;
  const fs::path canonical = fs::canonical(prefix, error);
  if (error) return patterns;
  std::vector<std::string> resolved;
  for (const PatternPart& part : literalParts(canonical)) {
    resolved.push_back(manifest::escapeGlob(part.text));
  }
  for (std::size_t i = existing; i < parts.size(); ++i) resolved.push_back(written[i]);
  addCompiled(patterns, resolved);
  return patterns;
}

std::vector<GlobPattern> compileEntryText(std::string_view entry, std::string_view appIdentifier) {
  std::vector<std::string_view> components = manifest::splitPathComponents(entry, true);
  std::vector<PatternPart> parts;
  std::size_t rest = 0;
  if (!components.empty()) {
    if (auto variable = baseDirectoryFromVariable(components.front())) {
      auto folder = resolveBaseDirectory(*variable, appIdentifier);
      if (!folder) return {};
      parts = literalParts(*folder);
      rest = 1;
    } else if (components.front().empty()) {
      parts.push_back(PatternPart{"", true});
      rest = 1;
    }
  }
  for (std::size_t i = rest; i < components.size(); ++i) {
    if (components[i] == "..") continue;
    parts.push_back(PatternPart{std::string(components[i]), false});
  }
  return compileParts(parts);
}

bool anyMatches(const std::vector<GlobPattern>& patterns,
                const std::vector<std::string_view>& candidate) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const GlobPattern& pattern) {
    return pattern.matchesComponents(candidate);
  });
}

void collectPatterns(const std::vector<manifest::ScopeEntry>& entries,
                     std::string_view appIdentifier, std::vector<GlobPattern>& into) {
  for (const manifest::ScopeEntry& entry : entries) {
    if (!entry.is_object()) continue;
    auto path = entry.find("path");
    if (path == entry.end() || !path->is_string()) continue;
    for (GlobPattern& pattern :
         compilePathEntry(path->get_ref<const std::string&>(), appIdentifier)) {
      into.push_back(std::move(pattern));
    }
  }
}

// "file:" in any letter case, as URL schemes are compared.
bool isFileUrl(std::string_view text) {
  constexpr std::string_view kScheme = "file:";
  return text.size() >= kScheme.size() &&
         g_ascii_strncasecmp(text.data(), kScheme.data(), kScheme.size()) == 0;
}

// The local path a file URL names, or nothing for a malformed URL and for one naming another
// host: a file on another machine is never taken for a local one.
std::optional<std::string> pathFromFileUrl(const std::string& url) {
  gchar* rawHost = nullptr;
  std::unique_ptr<gchar, GFreeDeleter> path(g_filename_from_uri(url.c_str(), &rawHost, nullptr));
  std::unique_ptr<gchar, GFreeDeleter> host(rawHost);
  if (!path) return std::nullopt;
  if (host && *host.get() != '\0' && g_ascii_strcasecmp(host.get(), "localhost") != 0) {
    return std::nullopt;
  }
  return std::string(path.get());
}

// The path as it will be used: absolute, a symbolic link replaced by its target, and the part
// that exists in canonical form, so that no link inside a granted folder leads out of it.
std::optional<fs::path> prepareCandidate(fs::path path) {
  std::error_code error;
  if (path.is_relative()) {
    path = fs::absolute(path, error);
    if (error) return std::nullopt;
  }
  if (fs::symlink_status(path, error).type() == fs::file_type::symlink) {
    fs::path target = fs::read_symlink(path, error);
    if (error) return std::nullopt;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  error.clear();
  const bool exists = fs::exists(path, error);
  if (error) return std::nullopt;
  // A missing path still has its existing leading folders resolved: a write below a linked
  // folder must be judged where it lands.
  fs::path prepared = exists ? fs::canonical(path, error) : fs::weakly_canonical(path, error);
  if (error) return std::nullopt;
  return prepared;
}

}  // namespace

std::vector<GlobPattern> compilePathEntry(std::string_view entry, std::string_view appIdentifier) {
  std::vector<GlobPattern> patterns = compileEntryText(entry, appIdentifier);
  // A drive-letter path in its extended-length form also matches without the prefix.
  if (entry.starts_with(kExtendedLengthPrefix) && entry.size() > kExtendedLengthPrefix.size() + 1 &&
      g_ascii_isalpha(entry[kExtendedLengthPrefix.size()]) &&
      entry[kExtendedLengthPrefix.size() + 1] == ':') {
    for (GlobPattern& pattern :
         compileEntryText(entry.substr(kExtendedLengthPrefix.size()), appIdentifier)) {
      patterns.push_back(std::move(pattern));
    }
  }
  return patterns;
}

void RuntimeFileScope::addAllowPatterns(std::vector<GlobPattern> patterns) {
  std::lock_guard lock(allowLock_);
  for (GlobPattern& pattern : patterns) allow_.push_back(std::move(pattern));
}

void RuntimeFileScope::allowFile(const fs::path& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  if (error) return;
  addAllowPatterns(compileParts(literalParts(absolute)));
}

void RuntimeFileScope::allowDirectory(const fs::path& path, bool recursive) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  if (error) return;
  std::vector<PatternPart> parts = literalParts(absolute);
  std::vector<GlobPattern> patterns = compileParts(parts);
  parts.push_back(PatternPart{recursive ? "**" : "*", false});
  for (GlobPattern& pattern : compileParts(parts)) patterns.push_back(std::move(pattern));
  addAllowPatterns(std::move(patterns));
}

bool RuntimeFileScope::denies(const fs::path& candidate) const {
  const std::string text = candidate.generic_string();
  std::lock_guard lock(denyLock_);
  return anyMatches(deny_, realComponents(text));
}

bool RuntimeFileScope::allows(const fs::path& candidate) const {
  const std::string text = candidate.generic_string();
  std::lock_guard lock(allowLock_);
  return anyMatches(allow_, realComponents(text));
}

common::Result<fs::path> checkPath(std::string_view pathArgument,
                                   const manifest::GrantScope& globalScope,
                                   const manifest::GrantScope& commandScope,
                                   const RuntimeFileScope& runtime, std::string_view appIdentifier,
                                   std::optional<BaseDirectory> baseDirectory) {
  // Whatever is wrong with a path, the page hears of it in the one way: the path it sent.
  const std::string refusalAsSent = "forbidden path: " + std::string(pathArgument);
  if (pathArgument.empty()) return common::fail(refusalAsSent);
  // The system would read the path only up to a NUL, so it would use another path than the one
  // checked here.
  if (pathArgument.find('\0') != std::string_view::npos) return common::fail(refusalAsSent);
  std::string path(pathArgument);
  if (isFileUrl(path)) {
    auto converted = pathFromFileUrl(path);
    if (!converted) return common::fail(refusalAsSent);
    path = std::move(*converted);
  }
  if (baseDirectory && fs::path(path).is_relative()) {
    auto folder = resolveBaseDirectory(*baseDirectory, appIdentifier);
    if (!folder) return common::fail(refusalAsSent);
    path = (*folder / path).string();
  }
  const std::string refusal = "forbidden path: " + path;

  // Both slashes separate components when the path is matched, so the path is used that way too:
  // otherwise "Documents\x" would be judged as a file in Documents but written beside it.
  std::string normalised = path;
  std::replace(normalised.begin(), normalised.end(), '\\', '/');
  for (std::string_view component : realComponents(normalised)) {
    if (component == "..") return common::fail(std::string(kTraversalRefusal));
  }

  std::vector<GlobPattern> allow;
  collectPatterns(globalScope.allow, appIdentifier, allow);
  collectPatterns(commandScope.allow, appIdentifier, allow);
  std::vector<GlobPattern> deny;
  collectPatterns(globalScope.deny, appIdentifier, deny);
  collectPatterns(commandScope.deny, appIdentifier, deny);

  std::optional<fs::path> prepared = prepareCandidate(normalised);
  if (!prepared) return common::fail(refusal);
  const std::string preparedText = prepared->generic_string();
  const std::vector<std::string_view> candidate = realComponents(preparedText);

  if (runtime.denies(*prepared) || anyMatches(deny, candidate)) return common::fail(refusal);
  if (runtime.allows(*prepared) || anyMatches(allow, candidate)) return *prepared;
  return common::fail(refusal);
}

}  // namespace shell
