#pragma once
// The command bridge between the pages and the program: the injected page object, one
// message channel with replies per view, and events delivered as function arguments.
#include "shell/gtk_shell.hpp"

namespace pebblo::shell {

// Adds the page object and the message channel to the window's user-content manager.
void connect_page_channel(ShellWindow& w);

// The reply a page's promise receives: a JSON envelope that the page object unpacks into a
// resolved value or a rejection with the error text itself.
std::string reply_envelope(const result<json>& reply);

}  // namespace pebblo::shell
