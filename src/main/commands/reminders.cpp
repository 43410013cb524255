// The quick reminder entry: the dialog comes forward on its to-do tab, where the user left it.
#include "main/commands/command.hpp"
#include "main/dialog_window.hpp"

namespace pebblo {

result<json> quick_add_reminder(Context& ctx, const Args& args) {
  show_dialog_on_tab(ctx.platform, "todo-add");
  return json(nullptr);
}

}  // namespace pebblo
