#pragma once
// The desktop shell as start-up sees it: the facilities it registers, the hooks it installs
// and the event loop it hands the main thread to. The GTK backend implements it for real;
// the unit tests implement it with a recorder to check the order of start-up.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "main/app_context.hpp"
#include "main/command_call.hpp"
#include "platform/platform.hpp"
#include "platform/result.hpp"

namespace pebblo {

// Returns true when the event was a close request that the rule turned into a hide.
using WindowEventHook = std::function<bool(std::string_view label, WindowEvent event)>;
// Returns false for a name outside the command table; the shell then rejects the call.
using CommandHook = std::function<bool(CommandCall&& call)>;
using SetupHook = std::function<result<void>()>;
using SecondLaunchHook = std::function<void(std::vector<std::string> argv, std::string cwd)>;

struct TrayMenuItem {
  std::string id;       // empty for a separator
  std::string caption;
};

struct TraySpec {
  std::string id;
  std::string tooltip;
  std::vector<TrayMenuItem> menu;
  bool menu_on_left_click = false;
};

enum class MouseButton { left, right, middle };
enum class ButtonState { pressed, released };
enum class TrayIconEventKind { click, double_click, enter, move, leave };
struct TrayIconEvent {
  TrayIconEventKind kind = TrayIconEventKind::click;
  MouseButton button = MouseButton::left;
  ButtonState state = ButtonState::released;
};

// What the key grab saw of a combination. A repeat is the keyboard's auto-repeat while the
// keys are held; a release is the key let go, whichever modifiers were still down.
enum class KeyTransition { press, repeat, release };

struct ShortcutSpec {
  std::string text;  // "Ctrl+Space"
  bool ctrl = false, alt = false, shift = false;
  std::string key;   // "Space", "P", "T", "R", "A"
};

class ShellBackend {
 public:
  virtual ~ShellBackend() = default;

  // Facilities, registered in start-up order.
  virtual void register_single_instance(SecondLaunchHook on_second_launch) = 0;
  virtual void register_key_value_store() = 0;
  virtual void register_notifications() = 0;
  virtual void register_global_shortcuts() = 0;
  virtual void register_autostart(std::vector<std::string> launch_args) = 0;

  // Hooks, called on the main thread.
  virtual void set_window_event_hook(WindowEventHook hook) = 0;
  virtual void set_command_hook(CommandHook hook) = 0;
  virtual void set_setup_hook(SetupHook hook) = 0;

  // Builds the application from the context and runs the event loop: creates the windows
  // hidden, then calls the setup hook. Returns the process exit code when the loop ends.
  virtual int run(const AppContext& context) = 0;

  virtual Platform& platform() = 0;

  // Used by the setup hook.
  virtual result<void> build_tray(const TraySpec& spec,
                                  std::function<void(std::string_view item_id)> on_menu,
                                  std::function<void(const TrayIconEvent&)> on_icon) = 0;
  // `on_key` hears every press, repeat and release of the combination. `on_lost` hears of a
  // registration that worked and then stopped working: after a change of the keyboard's
  // mapping the combination is grabbed again, and that grab can fail.
  virtual result<void> register_shortcut(const ShortcutSpec& spec, std::function<void(KeyTransition)> on_key,
                                         std::function<void(const error&)> on_lost) = 0;
};

}  // namespace pebblo
