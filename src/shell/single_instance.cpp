#include "shell/single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/json.hpp"
#include "shell/gtk_shell.hpp"

namespace pebblo::shell {
namespace {

// $XDG_RUNTIME_DIR when there is one; otherwise a private folder of this user in the temp
// folder, refused when someone else owns it or may write into it.
std::string runtime_dir() {
  if (const char* runtime = g_getenv("XDG_RUNTIME_DIR"); runtime && *runtime && g_path_is_absolute(runtime))
    return runtime;
  std::string dir = std::string(g_get_tmp_dir()) + "/pebblo-" + std::to_string(getuid());
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0)
    return {};
  return dir;
}

}  // namespace

SingleInstance::SingleInstance(GtkShell& shell, std::string id) : m_shell(shell), m_id(std::move(id)) {}

SingleInstance::~SingleInstance() {
  if (m_lock_fd >= 0) close(m_lock_fd);
}

int SingleInstance::run(int argc, char** argv) {
  // GtkApplication opens the display as it registers, and a primary without one would end
  // with GTK's own warning and exit code 1.
  if (!gtk_init_check(nullptr, nullptr)) return run_without_display(argc, argv);
  m_app.reset(gtk_application_new(m_id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
  connect_signal(G_APPLICATION(m_app.get()), "command-line", on_command_line, this);
  gerror_ptr failure;
  bool registered = g_application_register(G_APPLICATION(m_app.get()), nullptr, failure.out());
  bool on_bus = registered && g_application_get_dbus_connection(G_APPLICATION(m_app.get())) != nullptr;
  if (registered && g_application_get_is_remote(G_APPLICATION(m_app.get()))) {
    // The running instance gets this command line through "command-line"; its answer is ours.
    g_application_run(G_APPLICATION(m_app.get()), argc, argv);
    return 0;
  }
  if (!on_bus) {
    // Without a bus GApplication is primary in every process; the lock file decides instead.
    if (!claim_lock()) {
      forward(argc, argv);
      return 0;
    }
    listen();
  }
  if (!registered) {
    // Still no unique name: run as a plain application without one.
    m_app.reset(gtk_application_new(nullptr, G_APPLICATION_HANDLES_COMMAND_LINE));
    connect_signal(G_APPLICATION(m_app.get()), "command-line", on_command_line, this);
  }
  return g_application_run(G_APPLICATION(m_app.get()), argc, argv);
}

// A second start needs no display to hand its command line over; only a primary does.
int SingleInstance::run_without_display(int argc, char** argv) {
  gobject_ptr<GApplication> probe(g_application_new(m_id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
  const bool registered = g_application_register(probe.get(), nullptr, nullptr);
  if (registered && g_application_get_is_remote(probe.get())) {
    g_application_run(probe.get(), argc, argv);
    return 0;
  }
  const bool on_bus = registered && g_application_get_dbus_connection(probe.get()) != nullptr;
  if (!on_bus && !claim_lock()) {
    forward(argc, argv);
    return 0;
  }
  const char* display = g_getenv("DISPLAY");
  fail_to_start(display && *display ? std::string("无法连接显示服务器 ") + display : "无法连接显示服务器：没有设置 DISPLAY");
}

gint SingleInstance::on_command_line(GApplication* app, GApplicationCommandLine* command_line, gpointer data) {
  auto& self = *static_cast<SingleInstance*>(data);
  if (!g_application_command_line_get_is_remote(command_line)) {
    // The primary's own start. Held, because the program's windows are not the application's:
    // it ends only through the program's own exits.
    if (!self.m_is_held) {
      g_application_hold(app);
      self.m_is_held = true;
    }
    self.m_shell.start();
    return 0;
  }
  int argc = 0;
  gstrv_ptr args(g_application_command_line_get_arguments(command_line, &argc));
  std::vector<std::string> argv;
  for (int i = 0; i < argc; ++i) argv.emplace_back(args.get()[i]);
  const char* cwd = g_application_command_line_get_cwd(command_line);
  self.m_shell.second_launch(std::move(argv), cwd ? cwd : "");
  return 0;
}

bool SingleInstance::claim_lock() {
  std::string dir = runtime_dir();
  // No private place for a lock: better two instances than none starting at all.
  if (dir.empty()) return true;
  m_lock_path = dir + "/" + m_id + ".lock";
  m_socket_path = dir + "/" + m_id + ".socket";
  m_lock_fd = open(m_lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (m_lock_fd < 0) return true;
  if (flock(m_lock_fd, LOCK_EX | LOCK_NB) == 0) return true;
  close(m_lock_fd);
  m_lock_fd = -1;
  return errno != EWOULDBLOCK;
}

void SingleInstance::forward(int argc, char** argv) {
  json message = {{"argv", json::array()}, {"cwd", ""}};
  for (int i = 0; i < argc; ++i) message["argv"].push_back(argv[i]);
  gchar_ptr cwd(g_get_current_dir());
  message["cwd"] = cwd.get();
  std::string line = message.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";

  gobject_ptr<GSocketClient> client(g_socket_client_new());
  gobject_ptr<GSocketAddress> address(g_unix_socket_address_new(m_socket_path.c_str()));
  // The running instance may be a moment away from listening if both started together.
  for (int attempt = 0; attempt < 20; ++attempt) {
    gobject_ptr<GSocketConnection> connection(
        g_socket_client_connect(client.get(), G_SOCKET_CONNECTABLE(address.get()), nullptr, nullptr));
    if (connection) {
      GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection.get()));
      g_output_stream_write_all(out, line.data(), line.size(), nullptr, nullptr, nullptr);
      g_io_stream_close(G_IO_STREAM(connection.get()), nullptr, nullptr);
      return;
    }
    g_usleep(50 * 1000);
  }
}

void SingleInstance::listen() {
  if (m_socket_path.empty()) return;
  unlink(m_socket_path.c_str());
  gobject_ptr<GSocketAddress> address(g_unix_socket_address_new(m_socket_path.c_str()));
  m_service.reset(g_socket_service_new());
  mode_t previous = umask(0077);
  bool bound = g_socket_listener_add_address(G_SOCKET_LISTENER(m_service.get()), address.get(), G_SOCKET_TYPE_STREAM,
                                             G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, nullptr);
  umask(previous);
  if (!bound) {
    m_service.reset();
    return;
  }
  connect_signal(m_service.get(), "incoming", on_incoming, this);
  g_socket_service_start(m_service.get());
}

gboolean SingleInstance::on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
  // One short line from a second start on this machine, read on the main loop.
  struct Read {
    SingleInstance* self;
    gobject_ptr<GSocketConnection> connection;
    gobject_ptr<GDataInputStream> in;
  };
  auto* read = new Read{static_cast<SingleInstance*>(data), ref_object(connection), {}};
  read->in.reset(g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connection))));
  g_data_input_stream_read_line_async(
      read->in.get(), G_PRIORITY_DEFAULT, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer p) {
        std::unique_ptr<Read> read(static_cast<Read*>(p));
        gsize length = 0;
        gchar_ptr line(g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result, &length, nullptr));
        if (!line) return;
        json message = json::parse(std::string_view(line.get(), length), nullptr, false);
        std::vector<std::string> argv;
        std::string cwd;
        if (message.is_object()) {
          if (message.contains("argv") && message["argv"].is_array())
            for (const auto& arg : message["argv"])
              if (arg.is_string()) argv.push_back(arg.get<std::string>());
          if (message.contains("cwd") && message["cwd"].is_string()) cwd = message["cwd"].get<std::string>();
        }
        read->self->m_shell.second_launch(std::move(argv), std::move(cwd));
      },
      read);
  return TRUE;
}

}  // namespace pebblo::shell
