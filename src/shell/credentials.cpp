#include "shell/credentials.hpp"

#include <libsecret/secret.h>

#include <cstring>
#include <memory>

#include "shell/glib_handle.hpp"
#include "shell/gtk_shell.hpp"

namespace pebblo::shell {
namespace {

using secret_value_ptr = handle<SecretValue*, secret_value_unref>;
using hash_table_ptr = handle<GHashTable*, g_hash_table_unref>;

// Our own schema, but matched by attribute only: an item another program wrote with the same
// "target" is the same credential.
SecretSchema make_schema() {
  SecretSchema schema{};
  schema.name = "com.pebblo.app.Credential";
  schema.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
  schema.attributes[0] = {"target", SECRET_SCHEMA_ATTRIBUTE_STRING};
  return schema;
}
const SecretSchema kSchema = make_schema();

constexpr const char* kContentType = "application/octet-stream";

error error_of(const GError* e) { return error{e->code, e->message ? e->message : ""}; }

// One queued call: its cancellable, its time limit and the one way it ends. Whichever comes
// first, libsecret's answer or the limit, ends it; the other then finds it ended.
struct Call {
  std::string target;
  gobject_ptr<GCancellable> cancellable{g_cancellable_new()};
  guint timer = 0;
  bool is_ended = false;
  std::function<void(const GError*)> on_failure;
  CallQueue::Finished finished;

  hash_table_ptr attributes() const {
    hash_table_ptr table(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(table.get(), const_cast<char*>("target"), const_cast<char*>(target.c_str()));
    return table;
  }

  // Runs `answer` once and moves the queue on; false when the call had already ended.
  template <class Answer>
  bool end(Answer&& answer) {
    if (is_ended) return false;
    is_ended = true;
    if (timer) g_source_remove(std::exchange(timer, 0));
    try {
      answer();
    } catch (...) {
      // The answer goes back to a page; nothing of it may unwind through libsecret's frames.
    }
    finished();
    return true;
  }
  void fail(const GError* e) {
    end([&] { on_failure(e); });
  }
};

using CallPtr = std::shared_ptr<Call>;

using Clock = std::chrono::steady_clock;

void time_out(Call& call) {
  // libsecret answers a cancelled call on a later turn of the loop, if at all (a hung daemon
  // may never let go), so the call ends here with the code of the cancellation.
  g_cancellable_cancel(call.cancellable.get());
  gerror_ptr cancelled(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "操作超时，已取消"));
  call.fail(cancelled.get());
}

// Null when the call's time was already used up waiting behind others; it has then failed.
CallPtr new_call(std::string target, CallQueue::Finished finished, std::function<void(const GError*)> on_failure,
                 Clock::time_point deadline) {
  auto call = std::make_shared<Call>();
  call->target = std::move(target);
  call->finished = std::move(finished);
  call->on_failure = std::move(on_failure);
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) {
    time_out(*call);
    return nullptr;
  }
  call->timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(left.count()),
      +[](gpointer data) -> gboolean {
        auto& call = *static_cast<CallPtr*>(data);
        call->timer = 0;
        time_out(*call);
        return G_SOURCE_REMOVE;
      },
      new CallPtr(call), +[](gpointer data) { delete static_cast<CallPtr*>(data); });
  return call;
}

void store(const CallPtr& call, const Credentials::Bytes& secret, std::function<void(result<void>)> done) {
  // libsecret takes the buffer over; it must not be empty, even for an empty secret.
  auto* copy = static_cast<gchar*>(g_malloc(secret.empty() ? 1 : secret.size()));
  if (!secret.empty()) std::memcpy(copy, secret.data(), secret.size());
  secret_value_ptr value(
      secret_value_new_full(copy, static_cast<gssize>(secret.size()), kContentType, g_free));
  struct Step {
    CallPtr call;
    std::function<void(result<void>)> done;
  };
  secret_password_storev_binary(
      &kSchema, call->attributes().get(), SECRET_COLLECTION_DEFAULT, call->target.c_str(), value.get(),
      call->cancellable.get(),
      +[](GObject*, GAsyncResult* res, gpointer data) {
        std::unique_ptr<Step> step(static_cast<Step*>(data));
        gerror_ptr e;
        if (!secret_password_store_finish(res, e.out())) {
          step->call->fail(e.get());
          return;
        }
        step->call->end([&] { step->done({}); });
      },
      new Step{call, std::move(done)});
}

}  // namespace

void Credentials::write(std::string target, Bytes secret, std::function<void(result<void>)> done) {
  m_queue.push([target = std::move(target), secret = std::move(secret), done,
                deadline = Clock::now() + m_limit](CallQueue::Finished finished) {
    auto call = new_call(target, std::move(finished), [done](const GError* e) { done(error_of(e)); }, deadline);
    if (!call) return;
    // Items written by others carry other attributes besides "target" and would not be
    // replaced by the store below; clearing every item of the target first leaves exactly one.
    struct Step {
      CallPtr call;
      Bytes secret;
      std::function<void(result<void>)> done;
    };
    secret_password_clearv(
        &kSchema, call->attributes().get(), call->cancellable.get(),
        +[](GObject*, GAsyncResult* res, gpointer data) {
          std::unique_ptr<Step> step(static_cast<Step*>(data));
          gerror_ptr e;
          secret_password_clear_finish(res, e.out());
          if (e) return step->call->fail(e.get());
          if (step->call->is_ended) return;
          store(step->call, step->secret, std::move(step->done));
        },
        new Step{call, secret, done});
  });
}

void Credentials::read(std::string target, std::function<void(result<std::optional<Bytes>>)> done) {
  m_queue.push([target = std::move(target), done, deadline = Clock::now() + m_limit](CallQueue::Finished finished) {
    auto call = new_call(target, std::move(finished), [done](const GError* e) { done(error_of(e)); }, deadline);
    if (!call) return;
    struct Step {
      CallPtr call;
      std::function<void(result<std::optional<Bytes>>)> done;
    };
    secret_password_lookupv(
        &kSchema, call->attributes().get(), call->cancellable.get(),
        +[](GObject*, GAsyncResult* res, gpointer data) {
          std::unique_ptr<Step> step(static_cast<Step*>(data));
          gerror_ptr e;
          secret_value_ptr value(secret_password_lookup_binary_finish(res, e.out()));
          if (e) return step->call->fail(e.get());
          step->call->end([&] {
            if (!value) return step->done(std::optional<Bytes>{});
            gsize length = 0;
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(secret_value_get(value.get(), &length));
            step->done(std::optional<Bytes>(Bytes(bytes, bytes + length)));
          });
        },
        new Step{call, done});
  });
}

void Credentials::remove(std::string target, std::function<void(result<void>)> done) {
  m_queue.push([target = std::move(target), done, deadline = Clock::now() + m_limit](CallQueue::Finished finished) {
    auto call = new_call(target, std::move(finished), [done](const GError* e) { done(error_of(e)); }, deadline);
    if (!call) return;
    struct Step {
      CallPtr call;
      std::function<void(result<void>)> done;
    };
    secret_password_clearv(
        &kSchema, call->attributes().get(), call->cancellable.get(),
        +[](GObject*, GAsyncResult* res, gpointer data) {
          std::unique_ptr<Step> step(static_cast<Step*>(data));
          gerror_ptr e;
          // FALSE without an error: there was nothing to remove, which is what was asked.
          secret_password_clear_finish(res, e.out());
          if (e) return step->call->fail(e.get());
          step->call->end([&] { step->done({}); });
        },
        new Step{call, done});
  });
}

// --- the platform's credential operations on the shell ---

Credentials& GtkShell::credentials() {
  if (!m_credentials) m_credentials = std::make_shared<Credentials>();
  return *m_credentials;
}

void GtkShell::write_credential_impl(std::string target, CredentialBytes secret, std::function<void(result<void>)> done) {
  credentials().write(std::move(target), std::move(secret), std::move(done));
}

void GtkShell::read_credential_impl(std::string target,
                                    std::function<void(result<std::optional<CredentialBytes>>)> done) {
  credentials().read(std::move(target), std::move(done));
}

void GtkShell::delete_credential_impl(std::string target, std::function<void(result<void>)> done) {
  credentials().remove(std::move(target), std::move(done));
}

}  // namespace pebblo::shell
