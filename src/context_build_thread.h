// Builds the application context on a thread of its own with a large stack, and waits for it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "manifest/app_context.h"

namespace norrivane {

// The thread's fixed name (32 characters). The system keeps only its first 15 characters.
inline constexpr std::string_view kContextThreadName = "create the generated app context";
inline constexpr std::size_t kContextThreadStackSize = 8'388'608;

using ContextBuilder = common::Result<manifest::AppContext> (*)(manifest::AssetTable);

// Start and join failures are reported as errors; a builder failure as the builder's own error,
// marked so that the caller can tell them apart.
struct ContextBuildOutcome {
  enum class Failure { None, ThreadStart, ThreadJoin, Builder };
  Failure failure = Failure::None;
  std::string message;
  std::optional<manifest::AppContext> context;
};

ContextBuildOutcome buildContextOnThread(ContextBuilder builder, manifest::AssetTable table);

}  // namespace norrivane
