#include "shell/tray.hpp"

#include <X11/Xutil.h>
#include <gdk/gdkx.h>

#include "shell/chinese_labels.hpp"
#include "shell/gtk_shell.hpp"

// GtkStatusIcon is deprecated in GTK 3 but is still the one tray icon GTK 3 offers on X11
// (XEmbed system trays); the replacement needs a StatusNotifier host, which many trays lack.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace pebblo::shell {

Tray::Tray(const TraySpec& spec, GdkPixbuf* icon, std::function<void(std::string_view)> on_menu,
           std::function<void(const TrayIconEvent&)> on_icon)
    : m_on_menu(std::move(on_menu)), m_on_icon(std::move(on_icon)), m_is_menu_on_left_click(spec.menu_on_left_click) {
  m_icon.reset(icon ? gtk_status_icon_new_from_pixbuf(icon) : gtk_status_icon_new_from_icon_name("application-x-executable"));
  m_id = spec.id;
  name_window();
  gtk_status_icon_set_tooltip_text(m_icon.get(), spec.tooltip.c_str());
  gtk_status_icon_set_title(m_icon.get(), spec.tooltip.c_str());

  m_menu = gtk_menu_new();
  g_object_ref_sink(m_menu);
  for (const auto& row : spec.menu) {
    if (row.id.empty()) {
      gtk_menu_shell_append(GTK_MENU_SHELL(m_menu), gtk_separator_menu_item_new());
      continue;
    }
    GtkWidget* item = gtk_menu_item_new_with_label(row.caption.c_str());
    m_items.push_back(std::make_unique<Item>(Item{this, row.id}));
    connect_signal(GTK_MENU_ITEM(item), "activate", on_item, m_items.back().get());
    gtk_menu_shell_append(GTK_MENU_SHELL(m_menu), item);
  }
  mark_chinese_labels(m_menu);
  gtk_widget_show_all(m_menu);

  connect_signal(m_icon.get(), "button-release-event", on_button_release, this);
  connect_signal(m_icon.get(), "popup-menu", on_popup, this);
  connect_signal(m_icon.get(), "notify::embedded", on_embedded, this);
  gtk_status_icon_set_visible(m_icon.get(), TRUE);
}

Tray::~Tray() {
  if (m_icon) g_signal_handlers_disconnect_by_data(m_icon.get(), this);
  if (m_menu) {
    gtk_widget_destroy(m_menu);
    g_object_unref(m_menu);
  }
}

gboolean Tray::on_button_release(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  auto& self = *static_cast<Tray*>(data);
  if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
  if (self.m_is_menu_on_left_click) {
    gtk_menu_popup(GTK_MENU(self.m_menu), nullptr, nullptr, gtk_status_icon_position_menu, self.m_icon.get(),
                   event->button, event->time);
    return TRUE;
  }
  if (self.m_on_icon) self.m_on_icon(TrayIconEvent{TrayIconEventKind::click, MouseButton::left, ButtonState::released});
  return TRUE;
}

// The menu opens on a right click; a left click is the icon's own action.
void Tray::on_popup(GtkStatusIcon* icon, guint button, guint time, gpointer data) {
  auto& self = *static_cast<Tray*>(data);
  gtk_menu_popup(GTK_MENU(self.m_menu), nullptr, nullptr, gtk_status_icon_position_menu, icon, button, time);
}

// The icon's window carries the id as its class, written straight onto the X window:
// gtk_status_icon_set_name takes an already made tray window down and up again to rename it,
// and its next configure then thaws updates that the new window never froze (a Gdk-CRITICAL
// on every start with a tray).
void Tray::name_window() {
  XClassHint hint{const_cast<char*>(m_id.c_str()), const_cast<char*>(m_id.c_str())};
  XSetClassHint(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()), gtk_status_icon_get_x11_window_id(m_icon.get()),
                &hint);
}

// A tray host that comes back gets a window made anew, which needs its class again.
void Tray::on_embedded(GtkStatusIcon* icon, GParamSpec*, gpointer data) {
  if (gtk_status_icon_is_embedded(icon)) static_cast<Tray*>(data)->name_window();
}

void Tray::on_item(GtkMenuItem*, gpointer data) {
  auto& item = *static_cast<Item*>(data);
  if (item.tray->m_on_menu) item.tray->m_on_menu(item.id);
}

result<void> GtkShell::build_tray(const TraySpec& spec, std::function<void(std::string_view item_id)> on_menu,
                                  std::function<void(const TrayIconEvent&)> on_icon) {
  if (m_tray) return error{1, "托盘图标已经创建"};
  m_tray = std::make_unique<Tray>(spec, m_icon.get(), std::move(on_menu), std::move(on_icon));
  return {};
}

}  // namespace pebblo::shell

G_GNUC_END_IGNORE_DEPRECATIONS
