#include "shell/chinese_labels.hpp"

#include "shell/portable/han_language.hpp"

namespace pebblo::shell {

void mark_chinese_labels(GtkWidget* widget) {
  if (GTK_IS_LABEL(widget)) {
    PangoAttrList* marked = with_simplified_chinese(gtk_label_get_attributes(GTK_LABEL(widget)));
    gtk_label_set_attributes(GTK_LABEL(widget), marked);
    pango_attr_list_unref(marked);
  }
  // forall, not foreach: a dialog's buttons and a menu item's label are internal children.
  if (GTK_IS_CONTAINER(widget))
    gtk_container_forall(GTK_CONTAINER(widget), [](GtkWidget* child, gpointer) { mark_chinese_labels(child); }, nullptr);
}

}  // namespace pebblo::shell
