#pragma once
// What the pages' use leaves in their shared web process (removed document nodes above all) is
// held by dead JavaScript objects until a full collection. JavaScriptCore paces those by its
// own heap, a few tens of MB, which does not count the native memory they hold, and sometimes
// runs none within a minute. Once the pages have gone quiet after use, the program asks the
// web-process extension (src/web_extension) for one, which also empties the engine's caches when
// the process has grown; when the first ask finds no extension loaded, it asks no more. On the
// main thread, except where said.
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <utility>

#include "platform/json.hpp"
#include "shell/portable/quiet_spell.hpp"

namespace pebblo::shell {

class GtkShell;

class HeapCollection {
 public:
  explicit HeapCollection(GtkShell& shell);
  ~HeapCollection();
  HeapCollection(const HeapCollection&) = delete;
  HeapCollection& operator=(const HeapCollection&) = delete;

  // Where WebKit is to look for the extension: a folder beside the program's executable.
  static std::filesystem::path extension_folder();

  // A call, an event, a window shown or hidden.
  void used();
  // Input into the view counts as use, and each of its loads is held like a call.
  void watch(WebKitWebView* view);

  // Held while a page's call or load is outstanding; may be let go on any thread.
  class CallHold {
   public:
    CallHold() = default;
    explicit CallHold(HeapCollection* owner) : m_owner(owner) {}
    CallHold(CallHold&& other) noexcept : m_owner(std::exchange(other.m_owner, nullptr)) {}
    CallHold& operator=(CallHold&&) = delete;
    ~CallHold();

   private:
    HeapCollection* m_owner = nullptr;
  };
  CallHold hold_call();

#ifdef PEBBLO_TEST_BUILD
  // How many collections were done and how many of them emptied the engine's caches too, how
  // long the last one held the web process (from the ask to the answer), whether one is still
  // to come (a timer armed or an answer awaited), the calls and loads that hold it off, and how
  // long ago the pages were last used.
  json state() const;
#endif

 private:
  void call_ended();
  void arm(std::optional<QuietSpell::time_point> at);
  void look();
  void collect();
  void done(bool is_extension_there, bool emptied);
  QuietSpell::time_point use_now();

  GtkShell& m_shell;
  QuietSpell m_spell;
  guint m_timer = 0;
  bool m_is_extension_there = true;  // until a page answers that nothing handled the message
  bool m_is_collecting = false;
  QuietSpell::time_point m_asked_at;
  int m_collections = 0;
  int m_emptied = 0;
  std::chrono::microseconds m_last_took{0};
  std::optional<QuietSpell::time_point> m_last_use;
};

}  // namespace pebblo::shell
