// The autostart entry starts exactly this program with exactly its arguments, whatever
// characters the program's path holds. Read back the way desktop sessions read it: the
// key-file string, then field codes, then shell-style unquoting.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/portable/autostart_entry.hpp"

namespace pebblo::shell {
namespace {

std::vector<std::string> read_exec(const std::string& entry) {
  GKeyFile* file = g_key_file_new();
  GError* failure = nullptr;
  EXPECT_TRUE(g_key_file_load_from_data(file, entry.data(), entry.size(), G_KEY_FILE_NONE, &failure))
      << (failure ? failure->message : "");
  gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
  std::string line = exec ? exec : "";
  g_free(exec);
  g_key_file_free(file);
  // "%%" is the one field code an entry of ours may hold.
  std::string expanded;
  for (size_t i = 0; i < line.size(); ++i) {
    expanded += line[i];
    if (line[i] == '%' && i + 1 < line.size() && line[i + 1] == '%') ++i;
  }
  gint argc = 0;
  gchar** argv = nullptr;
  EXPECT_TRUE(g_shell_parse_argv(expanded.c_str(), &argc, &argv, nullptr)) << expanded;
  std::vector<std::string> out(argv, argv + argc);
  g_strfreev(argv);
  return out;
}

TEST(AutostartEntry, ProgramAndArgumentsSurviveQuoting) {
  const char* programs[] = {
      "/opt/pebblo/pebblo",
      "/home/li ming/应用/Pebblo 助手/pebblo",
      "/tmp/a\"b/$HOME/`id`/c\\d/100%/e'f;g&h|i(j)k*l?m#n~o<p>q",
      "/tmp/line\nbreak/tab\there/pebblo",
  };
  for (const char* program : programs) {
    std::string entry = autostart_entry("Pebblo助手", program, {"--hidden"});
    EXPECT_EQ(read_exec(entry), (std::vector<std::string>{program, "--hidden"})) << entry;
  }
}

TEST(AutostartEntry, ExactTextOfAPlainEntry) {
  EXPECT_EQ(autostart_entry("Pebblo助手", "/usr/bin/pebblo", {"--hidden"}),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Pebblo助手\n"
            "Exec=\"/usr/bin/pebblo\" --hidden\n"
            "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n");
}

TEST(AutostartEntry, ArgumentsAreQuotedOnlyWhenTheyNeedIt) {
  struct Case {
    const char* argument;
    const char* written;
  };
  const Case cases[] = {
      {"--hidden", "--hidden"},
      {"a b", "\"a b\""},
      {"", "\"\""},
      {"50%", "50%%"},
      {"$x", "\"\\\\$x\""},
      {"back\\slash", "\"back\\\\\\\\slash\""},
  };
  for (const auto& c : cases) EXPECT_EQ(exec_argument(c.argument), c.written) << c.argument;
}

}  // namespace
}  // namespace pebblo::shell
