/*
 * Reads and writes semantic version text. parseVersion peels the text from the right: build
 * metadata after the first '+', then a pre-release after the first '-' of what remains, then
 * exactly three dot-separated core numbers. Small helpers check character classes and leading
 * zeros. formatVersion rebuilds the text and omits the empty parts, which parsing never produces,
 * so a parsed value formats back to the same text.
 */
#include "manifest/product_info.h"

#include <charconv>

namespace manifest {

namespace {

bool isAlnumOrHyphen(char c) {
  // Only ASCII letters, digits and '-' pass. There is no locale dependence.
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

bool isNumeric(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  // Empty text counts as not numeric, which lets parseNumber reject an empty part such as the
  // middle one in "1..2".
  return !text.empty();
}

// A core number: decimal digits, no leading zero unless it is "0".
bool parseNumber(std::string_view text, std::uint64_t& out) {
  if (!isNumeric(text) || (text.size() > 1 && text[0] == '0')) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  // from_chars reports out of range above 18446744073709551615, so an oversized number fails
  // instead of wrapping.
  return error == std::errc() && end == text.data() + text.size();
}

// Dot-separated identifiers of [0-9A-Za-z-]; pre-release numbers take no leading zero.
bool validIdentifiers(std::string_view text, bool numericMayNotLeadWithZero) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    // When no dot remains, the substring length is npos, which takes the rest of the text.
    std::string_view part = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (part.empty()) return false;
    for (char c : part)
      if (!isAlnumOrHyphen(c)) return false;
    // This rejects "rc.01" as a pre-release but accepts it in build metadata. "0a" passes because
    // it is not all digits.
    if (numericMayNotLeadWithZero && isNumeric(part) && part.size() > 1 && part[0] == '0')
      return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

common::Result<SemVer> parseVersion(std::string_view text) {
  auto bad = [&](const char* why) {
    return common::fail("invalid version \"" + std::string(text) + "\": " + why);
  };
  SemVer version;
  std::string_view rest = text;
  // '+' is split off first, so a hyphen inside the metadata stays there. For example,
  // "1.0.0+build-7" has no pre-release.
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    version.buildMetadata = std::string(rest.substr(plus + 1));
    if (!validIdentifiers(version.buildMetadata, false)) return bad("bad build metadata");
    rest = rest.substr(0, plus);
  }
  // Only the first hyphen splits, so "2.0.1-rc-1" gives the pre-release "rc-1".
  if (auto hyphen = rest.find('-'); hyphen != std::string_view::npos) {
    version.preRelease = std::string(rest.substr(hyphen + 1));
    if (!validIdentifiers(version.preRelease, true)) return bad("bad pre-release");
    rest = rest.substr(0, hyphen);
  }
  std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
  for (int i = 0; i < 3; ++i) {
    std::size_t dot = rest.find('.');
    bool last = i == 2;
    if (last != (dot == std::string_view::npos)) return bad("expected major.minor.patch");
    if (!parseNumber(rest.substr(0, dot), *parts[i])) return bad("bad number");
    rest = last ? std::string_view() : rest.substr(dot + 1);
  }
  return version;
}

std::string formatVersion(const SemVer& version) {
  std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                     std::to_string(version.patch);
  if (!version.preRelease.empty()) text += "-" + version.preRelease;
  if (!version.buildMetadata.empty()) text += "+" + version.buildMetadata;
  return text;
}

}  // namespace manifest
