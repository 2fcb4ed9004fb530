// Whole-file text reading and writing for the file-system service, on plain system calls.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace shell {

// Makes any bytes valid UTF-8: each maximal ill-formed subsequence becomes one U+FFFD, the way
// browsers decode. Well-formed text, NUL included, passes unchanged.
std::string decodeUtf8Lossy(std::string_view bytes);

// The whole file as UTF-8 text; a leading byte-order mark is dropped.
common::Result<std::string> readTextFile(const std::filesystem::path& file);

// Replaces the file's whole content with exactly `bytes`, creating it when missing. The bytes go
// to a temporary file in the same folder, are flushed to disk and renamed over the target, so a
// failure part-way (full disk, read-only folder) leaves the previous file whole. A replaced file
// keeps its mode; a new one is readable and writable by its owner alone, since what the page
// writes holds account data.
common::Result<void> replaceFileContent(const std::filesystem::path& file, std::string_view bytes);

}  // namespace shell
