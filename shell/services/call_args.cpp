/*
 * Reads named members of a page call's JSON arguments, each helper returning the value or an error
 * that names the command and the argument. All of them look members up through member(), which
 * treats a null member like a missing one. They share wrongType() for a member of the wrong type,
 * so the wording is the same whichever helper a service uses.
 */
#include "shell/services/call_args.h"

namespace shell {
namespace {

// The member, or null when `args` is not an object or lacks it.
const nlohmann::json* member(const nlohmann::json& args, std::string_view name) {
  // Arguments that are not an object (an array, a number) have no members, so requireString
  // reports the argument as missing.
  if (!args.is_object()) return nullptr;
  auto found = args.find(name);
  // JSON null counts as absent: {"title": null} gives no title, the same as leaving it out.
  if (found == args.end() || found->is_null()) return nullptr;
  return &*found;
}

common::Error wrongType(std::string_view command, std::string_view name, std::string_view type) {
  return common::fail("invalid args for command " + std::string(command) + ": `" +
                      std::string(name) + "` must be " + std::string(type));
}

}  // namespace

common::Result<std::string> requireString(const nlohmann::json& args, std::string_view name,
                                          std::string_view command) {
  const nlohmann::json* value = member(args, name);
  if (value == nullptr) {
    // Missing and null get this message; a member of another type gets wrongType's, e.g. "`path`
    // must be a string".
    return common::fail("invalid args for command " + std::string(command) +
                        ": missing required argument `" + std::string(name) + "`");
  }
  if (!value->is_string()) return wrongType(command, name, "a string");
  return value->get<std::string>();
}

common::Result<std::optional<std::string>> optionalString(const nlohmann::json& args,
                                                          std::string_view name,
                                                          std::string_view command) {
  const nlohmann::json* value = member(args, name);
  if (value == nullptr) return std::optional<std::string>{};
  if (!value->is_string()) return wrongType(command, name, "a string");
  return std::optional<std::string>{value->get<std::string>()};
}

common::Result<nlohmann::json> optionalObject(const nlohmann::json& args, std::string_view name,
                                              std::string_view command) {
  const nlohmann::json* value = member(args, name);
  // An empty object lets callers look members up in it without checking for absence first.
  if (value == nullptr) return nlohmann::json::object();
  if (!value->is_object()) return wrongType(command, name, "an object");
  return *value;
}

common::Result<bool> optionalBool(const nlohmann::json& args, std::string_view name,
                                  std::string_view command, bool fallback) {
  const nlohmann::json* value = member(args, name);
  if (value == nullptr) return fallback;
  // Only true and false pass: 0, 1 or "true" are errors.
  if (!value->is_boolean()) return wrongType(command, name, "true or false");
  return value->get<bool>();
}

}  // namespace shell
