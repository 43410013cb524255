// The shell's own operations: refused unless granted, then done for the calling window.
// Listening itself happens in the page; the shell only delivers events to it.
#include "main/shell_operations.hpp"

#include <exception>
#include <string>

#include "main/args.hpp"
#include "main/dispatch.hpp"

namespace pebblo {
namespace {

// Event names reach the listeners of every page; keep them to the plain names events use.
bool is_event_name(std::string_view name) {
  // The loop below would accept an empty name, so it is refused first.
  if (name.empty()) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Shared by both emit operations, so a missing or badly spelt name fails the same way in each,
// before anything is sent.
result<std::string> event_name(const Args& args) {
  auto event = args.get<std::string>("event");
  if (!event) return event.error();
  if (!is_event_name(*event)) return error{0, "事件名无效：" + quote_name(*event)};
  return event;
}

// The payload is optional: without one, or when the arguments are not an object, the listeners get
// null. A payload that is present is passed on whatever its JSON type.
json payload_of(const CommandCall& call) {
  if (!call.args.is_object()) return nullptr;
  auto it = call.args.find("payload");
  return it == call.args.end() ? json(nullptr) : *it;
}

result<json> event_emit(Context& ctx, const CommandCall& call, const Args& args) {
  auto event = event_name(args);
  if (!event) return event.error();
  ctx.platform.emit(*event, payload_of(call));
  return json(nullptr);
}

// The target is read before the event name, so a call with both wrong is refused for its target.
// Unlike event_emit, a delivery can fail here, and the platform's error becomes the answer.
result<json> event_emit_to(Context& ctx, const CommandCall& call, const Args& args) {
  auto target = args.get<std::string>("target");
  if (!target) return target.error();
  auto event = event_name(args);
  if (!event) return event.error();
  auto sent = ctx.platform.emit_to(*target, *event, payload_of(call));
  if (!sent) return sent.error();
  return json(nullptr);
}

// Serves both listen and unlisten, which succeed without a look at their arguments.
result<json> resolve_null(Context&, const CommandCall&, const Args&) { return json(nullptr); }

result<json> autostart_enable(Context& ctx, const CommandCall&, const Args&) {
  auto done = ctx.platform.autostart_enable();
  if (!done) return done.error();
  return json(nullptr);
}

result<json> autostart_disable(Context& ctx, const CommandCall&, const Args&) {
  auto done = ctx.platform.autostart_disable();
  if (!done) return done.error();
  return json(nullptr);
}

result<json> autostart_is_enabled(Context& ctx, const CommandCall&, const Args&) {
  auto enabled = ctx.platform.autostart_is_enabled();
  if (!enabled) return enabled.error();
  return json(*enabled);
}

result<json> app_version(Context& ctx, const CommandCall&, const Args&) { return json(ctx.app.identity.version); }
result<json> app_name(Context& ctx, const CommandCall&, const Args&) { return json(ctx.app.identity.product_name); }
result<json> app_identifier(Context& ctx, const CommandCall&, const Args&) {
  return json(ctx.app.identity.identifier);
}

// Notifications are the web view's own; the page needs no further permission.
result<json> notification_granted(Context&, const CommandCall&, const Args&) { return json(true); }
// Answers with a word where the query above answers with a boolean; nobody is prompted.
result<json> notification_request(Context&, const CommandCall&, const Args&) { return json("granted"); }

struct Entry {
  std::string_view name;
  ShellOperation run;
};

// Keyed by the whole dotted name. An entry here is not enough to make an operation callable: the
// grant check in dispatch_shell_operation comes first.
constexpr Entry kOperations[] = {
    {"event.emit", event_emit},
    {"event.emit_to", event_emit_to},
    {"event.listen", resolve_null},
    {"event.unlisten", resolve_null},
    {"autostart.enable", autostart_enable},
    {"autostart.disable", autostart_disable},
    {"autostart.is_enabled", autostart_is_enabled},
    {"app.version", app_version},
    {"app.name", app_name},
    {"app.identifier", app_identifier},
    {"notification.is_permission_granted", notification_granted},
    {"notification.request_permission", notification_request},
};

// Window operations are looked up by the part after the dot, the others by the full name. Null
// means that no implementation was found, which the caller answers with a message of its own.
ShellOperation find_operation(std::string_view facility, std::string_view operation, std::string_view name) {
  if (facility == "window") return find_window_operation(operation);
  for (const auto& entry : kOperations)
    if (entry.name == name) return entry.run;
  return nullptr;
}

}  // namespace

// Splits the name at its first dot, checks the grant, finds the operation and runs it; each path
// ends in one reply. "event.emit_to" gives the facility "event" and the operation "emit_to", while
// a name without a dot is all facility with an empty operation.
void dispatch_shell_operation(Context& ctx, CommandCall&& call) {
  // This view and the parts cut from it point into call.name, so the call must stay unmoved while
  // they are in use.
  const std::string_view name = call.name;
  const auto dot = name.find('.');
  const auto facility = name.substr(0, dot);
  const auto operation = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  if (!is_granted(facility, operation)) {
    // The name is the page's: a refusal quotes no more of it than a name needs.
    call.reply.reject(quote_name(call.name) + " not allowed");
    return;
  }
  ShellOperation run = find_operation(facility, operation, name);
  if (!run) {
    call.reply.reject("该操作尚未实现：" + call.name);
    return;
  }
  // The lambda lets the try block yield a value: an exception from the operation becomes an
  // ordinary error, so the page still gets its answer and the exception does not reach the shell.
  result<json> answer = [&]() -> result<json> {
    try {
      return run(ctx, call, Args(call.name, call.args, &call.duplicates));
    } catch (const std::exception& e) {
      return error{0, call.name + " 执行失败：" + e.what()};
    } catch (...) {
      return error{0, call.name + " 执行失败"};
    }
  }();
  call.reply.send(std::move(answer));
}

}  // namespace pebblo
