// Whole-file text reading and writing for the file-system service, on plain system calls.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace shell {

// Makes any bytes valid UTF-8: each maximal ill-formed subsequence becomes one U+FFFD, the way
// browsers decode. Well-formed text, NUL included, passes unchanged.
std::string decodeUtf8Lossy(std::string_view bytes);

// The whole file as UTF-8 text; a leading byte-order mark is dropped. Only a regular file is
// read: a FIFO, a device or a socket is refused ("cannot read <path>: not a regular file")
// without waiting for it.
common::Result<std::string> readTextFile(const std::filesystem::path& file);

// Replaces the file's whole content with exactly `bytes`, creating it when missing. The bytes go
// to a temporary file in the same folder, are flushed to disk and renamed over the target, so a
// failure part-way (full disk, read-only folder) leaves the previous file whole. What the page
// writes holds account data, so the file ends up private: a new one is readable and writable by
// its owner alone, a replaced one keeps only its owner's permission bits (a 0644 file becomes
// 0600, a 0400 one stays 0400).
//
// Temporary files of earlier writes of the same file that were cut short (the program killed
// part-way) are removed first. `mayReplace`, when given, is asked right before the rename; when it
// fails the write is abandoned, the target is left as it is and its error is the answer.
using ReplaceCheck = std::function<common::Result<void>()>;
common::Result<void> replaceFileContent(const std::filesystem::path& file, std::string_view bytes,
                                        const ReplaceCheck& mayReplace = {});

// Whether `name` is one of our temporary files for the target file name `target`: "." + target +
// "." + six letters or digits.
bool isTemporaryFileOf(std::string_view name, std::string_view target);

}  // namespace shell
