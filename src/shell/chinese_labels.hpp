#pragma once
#include <gtk/gtk.h>

namespace pebblo::shell {

// Marks every label in `widget` and below it (menu items' and buttons' own labels included)
// as Simplified Chinese, so that their Han characters take Chinese forms under any locale.
void mark_chinese_labels(GtkWidget* widget);

}  // namespace pebblo::shell
