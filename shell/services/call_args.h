// Reading a page call's arguments: every service names the argument and the type it wanted, so
// the page sees a clear error instead of a crash when one is missing or of another type.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace shell {

// The string member `name` of `args`, or an error naming the command and the argument.
common::Result<std::string> requireString(const nlohmann::json& args, std::string_view name,
                                          std::string_view command);

// Like requireString, but an absent or null member gives no value instead of an error.
common::Result<std::optional<std::string>> optionalString(const nlohmann::json& args,
                                                          std::string_view name,
                                                          std::string_view command);

// The object member `name`, or an empty object when it is absent or null.
common::Result<nlohmann::json> optionalObject(const nlohmann::json& args, std::string_view name,
                                              std::string_view command);

// The boolean member `name`, or `fallback` when it is absent or null.
common::Result<bool> optionalBool(const nlohmann::json& args, std::string_view name,
                                  std::string_view command, bool fallback);

}  // namespace shell
