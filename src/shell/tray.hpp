/*
 * Turns clicks on the icon and choices in its menu into calls to the two callbacks given at
 * construction, through static GTK handlers whose data pointer is the Tray or one of its Items.
 */
#pragma once
// The notification-area icon and its menu.
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "main/shell_backend.hpp"
#include "shell/glib_handle.hpp"

namespace pebblo::shell {

class Tray {
 public:
  Tray(const TraySpec& spec, GdkPixbuf* icon, std::function<void(std::string_view)> on_menu,
       std::function<void(const TrayIconEvent&)> on_icon);
  // Disconnects the icon's handlers and destroys the menu before the members they point to go.
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

 private:
  static gboolean on_button_release(GtkStatusIcon* icon, GdkEventButton* event, gpointer data);
  static void on_popup(GtkStatusIcon* icon, guint button, guint time, gpointer data);
  static void on_item(GtkMenuItem* item, gpointer data);
  static void on_embedded(GtkStatusIcon* icon, GParamSpec*, gpointer data);
  void name_window();

  struct Item {
    Tray* tray;
    std::string id;
  };
  std::string m_id;
  gobject_ptr<GtkStatusIcon> m_icon;
  GtkWidget* m_menu = nullptr;  // sunk and owned here
  // Held by pointer so that growth never moves an Item whose address a menu row's handler keeps;
  // separators add none.
  std::vector<std::unique_ptr<Item>> m_items;
  std::function<void(std::string_view)> m_on_menu;
  std::function<void(const TrayIconEvent&)> m_on_icon;
  bool m_is_menu_on_left_click = false;
};

}  // namespace pebblo::shell
