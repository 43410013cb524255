// The window facility's operations, always on the calling window. Window changes beyond
// these four actions go through the program's own commands.
#include <string_view>

#include "main/shell_operations.hpp"

namespace pebblo {

// reply_of's json(*r) reaches these converters through argument-dependent lookup, so they stay out
// of the unnamed namespace below, where that lookup would miss them.
void to_json(json& j, const PixelSize& s) { j = json{{"width", s.width}, {"height", s.height}}; }
void to_json(json& j, const PixelPoint& p) { j = json{{"x", p.x}, {"y", p.y}}; }
// The nested origin and size go through the two converters above, so a page gets position as {"x",
// "y"} and size as {"width", "height"}.
void to_json(json& j, const Monitor& m) {
  j = json{{"position", m.origin}, {"size", m.size}, {"scaleFactor", m.scale}};
}

namespace {

// Turns what the platform answers into a page's reply: an error passes through unchanged, a value
// becomes JSON.
template <class T>
result<json> reply_of(result<T> r) {
  if (!r) return r.error();
  // Parentheses, not braces: json{*r} can be taken as an initializer list and wrap the value in a
  // one-element array.
  return json(*r);
}

// A result without a value has nothing to convert, so success is answered with JSON null. Overload
// resolution prefers this plain function to the template for result<void>.
result<json> reply_of(result<void> r) {
  if (!r) return r.error();
  return json(nullptr);
}

// The calling window's fixed properties, for the getters the window never changes.
template <bool WindowSpec::*Flag>
result<json> spec_flag(Context& ctx, const CommandCall& call, const Args&) {
  // Looked up by label in the program's own window list; the platform is not asked. With Flag as
  // &WindowSpec::resizable, the reply is that window's resizable value.
  const WindowSpec* spec = ctx.app.window(call.window);
  if (!spec) return error{kNoWindow, "窗口不存在：" + call.window};
  return json(spec->*Flag);
}

// The target is taken from the call and the page's arguments are ignored, so a page cannot name
// another window here.
result<json> start_dragging(Context& ctx, const CommandCall& call, const Args&) {
  return reply_of(ctx.platform.start_dragging(call.window));
}

// The argument "value" is read before the platform is touched: if it cannot be read as a bool, the
// page gets that error and the window keeps its state.
result<json> set_fullscreen(Context& ctx, const CommandCall& call, const Args& args) {
  auto value = args.get<bool>("value");
  if (!value) return value.error();
  return reply_of(ctx.platform.set_fullscreen(call.window, *value));
}

result<json> hide(Context& ctx, const CommandCall& call, const Args&) {
  return reply_of(ctx.platform.hide(call.window));
}

result<json> internal_toggle_maximize(Context& ctx, const CommandCall& call, const Args&) {
  return reply_of(ctx.platform.toggle_maximize(call.window));
}

// Unlike spec_flag, this getter and those after it up to primary_monitor ask the platform on each
// call, because these answers can change while the program runs.
result<json> is_visible(Context& ctx, const CommandCall& call, const Args&) {
  return reply_of(ctx.platform.is_visible(call.window));
}
result<json> is_focused(Context& ctx, const CommandCall& call, const Args&) {
  return reply_of(ctx.platform.is_focused(call.window));
}
result<json> is_fullscreen(Context& ctx, const CommandCall& call, const Args&) {
  return reply_of(ctx.platform.is_fullscreen(call.window));
}
result<json> is_maximized(Context& ctx, const CommandCall& call, const Args&) {
  return reply_of(ctx.platform.is_maximized(call.window));
}
result<json> is_minimized(Context& ctx, const CommandCall& call, const Args&) {
  return reply_of(ctx.platform.is_minimized(call.window));
}
result<json> is_always_on_top(Context& ctx, const CommandCall& call, const Args&) {
  return reply_of(ctx.platform.is_always_on_top(call.window));
}
result<json> scale_factor(Context& ctx, const CommandCall& call, const Args&) {
  return reply_of(ctx.platform.scale_factor(call.window));
}
result<json> inner_size(Context& ctx, const CommandCall& call, const Args&) {
  return reply_of(ctx.platform.inner_size(call.window));
}
result<json> outer_size(Context& ctx, const CommandCall& call, const Args&) {
  return reply_of(ctx.platform.outer_size(call.window));
}
result<json> outer_position(Context& ctx, const CommandCall& call, const Args&) {
  return reply_of(ctx.platform.outer_position(call.window));
}
result<json> inner_position(Context& ctx, const CommandCall& call, const Args&) {
  return reply_of(ctx.platform.inner_position(call.window));
}
result<json> title(Context& ctx, const CommandCall& call, const Args&) {
  return reply_of(ctx.platform.title(call.window));
}
result<json> current_monitor(Context& ctx, const CommandCall& call, const Args&) {
  return reply_of(ctx.platform.current_monitor(call.window));
}
// Concerns no particular window; the call parameter is there only to fit the ShellOperation
// signature.
result<json> primary_monitor(Context& ctx, const CommandCall& call, const Args&) {
  return reply_of(ctx.platform.primary_monitor());
}
result<json> is_enabled(Context& ctx, const CommandCall& call, const Args&) {
  return json(true);  // the program never disables a window
}
result<json> get_all_windows(Context& ctx, const CommandCall& call, const Args&) {
  // Starts as an array so that a program with no matching window answers [] and not null. Labels
  // follow the order of ctx.app.windows, and a listed window the platform does not currently have
  // is left out.
  json labels = json::array();
  for (const auto& w : ctx.app.windows)
    if (ctx.platform.has_window(w.label)) labels.push_back(w.label);
  return labels;
}

// Names are views of string literals, which live as long as the program, so an entry owns nothing.
struct Entry {
  std::string_view name;
  ShellOperation run;
};

// An operation can be found only through its row here, under exactly this name. Each spec_flag row
// instantiates the template for one WindowSpec member, giving an ordinary function pointer like
// the others.
constexpr Entry kWindowOperations[] = {
    {"start_dragging", start_dragging},
    {"set_fullscreen", set_fullscreen},
    {"hide", hide},
    {"internal_toggle_maximize", internal_toggle_maximize},
    {"is_visible", is_visible},
    {"is_focused", is_focused},
    {"is_fullscreen", is_fullscreen},
    {"is_maximized", is_maximized},
    {"is_minimized", is_minimized},
    {"is_always_on_top", is_always_on_top},
    {"scale_factor", scale_factor},
    {"inner_size", inner_size},
    {"outer_size", outer_size},
    {"outer_position", outer_position},
    {"inner_position", inner_position},
    {"title", title},
    {"current_monitor", current_monitor},
    {"primary_monitor", primary_monitor},
    {"is_decorated", spec_flag<&WindowSpec::decorations>},
    {"is_resizable", spec_flag<&WindowSpec::resizable>},
    {"is_maximizable", spec_flag<&WindowSpec::maximizable>},
    {"is_minimizable", spec_flag<&WindowSpec::minimizable>},
    {"is_closable", spec_flag<&WindowSpec::closable>},
    {"is_enabled", is_enabled},
    {"get_all_windows", get_all_windows},
};

}  // namespace

// Compares whole names, case included: "hide" finds its function, "Hide" gives null. Callers must
// test for null before calling the result.
ShellOperation find_window_operation(std::string_view operation) {
  for (const auto& entry : kWindowOperations)
    if (entry.name == operation) return entry.run;
  return nullptr;
}

}  // namespace pebblo
