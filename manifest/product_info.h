// Package information: name, semantic version, maker, description, package name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace manifest {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string preRelease;     // empty when absent
  std::string buildMetadata;  // empty when absent
};

// Reads a Semantic Versioning 2.0.0 text ("1.2.0", "2.0.1-rc.1+7").
common::Result<SemVer> parseVersion(std::string_view text);

// "major.minor.patch", then "-pre" and "+build" where present.
std::string formatVersion(const SemVer& version);

struct ProductInfo {
  std::string name;
  SemVer version;
  std::string_view authors;
  std::string_view description;
  std::string_view packageName;
};

}  // namespace manifest
