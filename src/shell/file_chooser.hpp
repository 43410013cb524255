#pragma once
// The pages' file inputs open the program's own chooser: titled "选择文件" with "取消" and
// "打开" under any locale, modal over the asking window, offering the types the input accepts.
// WebKit's stock chooser takes GTK's translations, which are English where no Chinese locale
// is installed.
#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

namespace pebblo::shell {

struct ShellWindow;

// Answers the view's file inputs with choosers over its window.
void choose_files_in_own_dialog(ShellWindow& w);

// The choosers open now, oldest first, and a way to answer one as picking files (or "取消",
// with none) does.
std::vector<GtkDialog*> open_file_choosers();
void answer_file_chooser(GtkDialog* chooser, const std::optional<std::vector<std::string>>& files);

}  // namespace pebblo::shell
