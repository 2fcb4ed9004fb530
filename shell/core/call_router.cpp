/*
 * Turns the text of one page message into a call and sends it on to be answered. dispatch parses
 * with parsePageCall and hands the result to route, which picks the application handler or a
 * service by the "plugin:" prefix; the service path first asks the permission authority, then
 * finds the service by name and passes it the command with the grants' scopes.
 */
#include "shell/core/call_router.h"

#include <exception>
#include <utility>

namespace shell {

namespace {

constexpr std::string_view kServicePrefix = "plugin:";

}  // namespace

common::Result<PageCall> parsePageCall(std::string_view messageText) {
  // The size limit is checked before parsing, so an oversized message costs no JSON work.
  if (messageText.size() > kMaxPageMessageBytes) {
    return common::fail("invalid page call: the message has " + std::to_string(messageText.size()) +
                        " bytes, more than the limit of " + std::to_string(kMaxPageMessageBytes));
  }
  // Parsing without exceptions: bad JSON yields a discarded value rather than a throw.
  nlohmann::json message = nlohmann::json::parse(messageText, nullptr, false);
  if (message.is_discarded()) return common::fail("invalid page call: the message is not JSON");
  if (!message.is_object())
    return common::fail("invalid page call: the message is not a JSON object");
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string())
    return common::fail("invalid page call: \"cmd\" must be a string");
  auto args = message.find("args");
  if (args == message.end() || !args->is_object())
    return common::fail("invalid page call: \"args\" must be an object");
  auto key = message.find("key");
  // A missing key, or one that is not a string, becomes empty, and extra members are ignored:
  // {"cmd":"greet","args":{}} passes, while "args" given as an array or null is refused.
  return PageCall{cmd->get<std::string>(), std::move(*args),
                  key != message.end() && key->is_string() ? key->get<std::string>() : ""};
}

CallRouter::CallRouter(std::vector<std::unique_ptr<Service>> services, InvokeHandler handler,
                       const manifest::PermissionAuthority* authority,
                       const manifest::ProductInfo* package)
    : services_(std::move(services)),
      handler_(std::move(handler)),
      authority_(authority),
      package_(package) {}

void CallRouter::dispatch(std::string_view messageText, const CallSource& source, ReplyPtr reply) {
  auto call = parsePageCall(messageText);
  if (!call) {
    reply->reject(call.error());
    return;
  }
  route(std::move(*call), source, std::move(reply));
}

void CallRouter::route(PageCall call, const CallSource& source, ReplyPtr reply) {
  // A handler or service that throws must not take the window down with it: the call fails.
  try {
    if (call.cmd.starts_with(kServicePrefix)) {
      routeToService(std::move(call), source, reply);
    } else {
      routeToHandler(std::move(call), source, reply);
    }
  } catch (const std::exception& error) {
    reply->reject(std::string("internal error: ") + error.what());
  } catch (...) {
    reply->reject("internal error");
  }
}

void CallRouter::routeToHandler(PageCall call, const CallSource& source, ReplyPtr reply) {
  // Application commands pass through the authority only when it asks for a check; without an
  // authority none is made.
  if (authority_ && authority_->requiresAccessCheck(call.cmd)) {
    auto admitted = authority_->resolveAccess(call.cmd, source.caller.windowLabel,
                                              source.caller.webviewLabel, source.origin);
    if (!admitted) {
      reply->reject(admitted.error());
      return;
    }
  }
  // The command name is kept before the message takes it by move, for the not-found text.
  std::string name = call.cmd;
  if (handler_) {
    InvokeMessage message{std::move(call.cmd), std::move(call.args), source.caller.webviewLabel,
                          package_, reply};
    if (handler_(message)) return;
  }
  reply->reject("Command " + name + " not found");
}

void CallRouter::routeToService(PageCall call, const CallSource& source, ReplyPtr reply) {
  if (!authority_) {
    reply->reject("Command " + call.cmd + " not allowed by ACL");
    return;
  }
  // Access is resolved before the key's shape is checked, so a malformed key the authority refuses
  // gets the authority's error.
  auto grants = authority_->resolveAccess(call.cmd, source.caller.windowLabel,
                                          source.caller.webviewLabel, source.origin);
  if (!grants) {
    reply->reject(grants.error());
    return;
  }

  std::string_view key = call.cmd;
  std::string_view rest = key.substr(kServicePrefix.size());
  std::size_t bar = rest.find('|');
  // Splits at the first bar: "plugin:fs|read" gives service "fs" and command "read",
  // "plugin:a|b|c" gives "a" and "b|c"; "plugin:fs", "plugin:|read" and "plugin:fs|" are refused.
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == rest.size()) {
    reply->reject("invalid command key " + call.cmd + ": expected plugin:<service>|<command>");
    return;
  }
  std::string_view serviceName = rest.substr(0, bar);
  Service* service = findService(serviceName);
  if (!service) {
    reply->reject("service " + std::string(serviceName) + " is not registered (" + call.cmd + ")");
    return;
  }

  Invocation invocation{std::string(rest.substr(bar + 1)), std::move(call.args), source.caller,
                        authority_->commandScope(*grants), authority_->globalScope(serviceName)};
  service->invoke(std::move(invocation), std::move(reply));
}

Service* CallRouter::findService(std::string_view name) const {
  for (const auto& service : services_) {
    // The first service with the name answers.
    if (service->name() == name) return service.get();
  }
  return nullptr;
}

}  // namespace shell
