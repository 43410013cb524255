#include "shell/credentials.hpp"

#include <libsecret/secret.h>

#include <cstring>
#include <memory>
#include <vector>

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
  // A null error is libsecret giving neither a result nor a reason.
  void fail(const GError* e) {
    gerror_ptr unknown(e ? nullptr : g_error_new_literal(SECRET_ERROR, SECRET_ERROR_PROTOCOL, "密钥环没有给出结果"));
    end([&] { on_failure(e ? e : unknown.get()); });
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

// One asynchronous step of a call: libsecret's answer goes to `then`, unless the call has ended
// meanwhile (its time ran out), in which case nothing further is started for it.
struct Next {
  GAsyncReadyCallback callback;
  gpointer data;
};

template <class Then>
Next next(const CallPtr& call, Then then) {
  struct Step {
    CallPtr call;
    Then then;
  };
  return {+[](GObject* source, GAsyncResult* res, gpointer data) {
            std::unique_ptr<Step> step(static_cast<Step*>(data));
            if (step->call->is_ended) return;
            try {
              step->then(source, res);
            } catch (...) {
              // Nothing may unwind through libsecret's frames; the call still ends.
              step->call->fail(nullptr);
            }
          },
          new Step{call, std::move(then)}};
}

using Items = std::vector<gobject_ptr<SecretItem>>;

template <class Then>
void with_service(const CallPtr& call, Then then) {
  auto step = next(call, [call, then = std::move(then)](GObject*, GAsyncResult* res) mutable {
    gerror_ptr e;
    gobject_ptr<SecretService> service(secret_service_get_finish(res, e.out()));
    if (!service) return call->fail(e.get());
    then(std::move(service));
  });
  secret_service_get(SECRET_SERVICE_OPEN_SESSION, call->cancellable.get(), step.callback, step.data);
}

// Every search may unlock: a locked keyring is asked to open (the desktop asks the user)
// instead of being taken for one without the item.
template <class Then>
void find_items(const CallPtr& call, SecretService* service, SecretSearchFlags flags, Then then) {
  auto step = next(call, [call, then = std::move(then)](GObject* source, GAsyncResult* res) mutable {
    gerror_ptr e;
    GList* found = secret_service_search_finish(SECRET_SERVICE(source), res, e.out());
    if (e) return call->fail(e.get());
    Items items;
    for (GList* l = found; l; l = l->next) items.emplace_back(static_cast<SecretItem*>(l->data));
    g_list_free(found);
    then(std::move(items));
  });
  secret_service_search(service, &kSchema, call->attributes().get(), SecretSearchFlags(flags | SECRET_SEARCH_UNLOCK),
                        call->cancellable.get(), step.callback, step.data);
}

// One at a time, so that a failure stops the rest and is the call's answer.
void delete_items(const CallPtr& call, std::shared_ptr<Items> items, std::size_t index, std::function<void()> done) {
  if (index == items->size()) return done();
  auto step = next(call, [call, items, index, done](GObject* source, GAsyncResult* res) {
    gerror_ptr e;
    if (!secret_item_delete_finish(SECRET_ITEM(source), res, e.out())) return call->fail(e.get());
    delete_items(call, items, index + 1, done);
  });
  secret_item_delete((*items)[index].get(), call->cancellable.get(), step.callback, step.data);
}

// The item our store replaces: exactly our attributes, nothing another program added.
bool is_ours(SecretItem* item, const std::string& target) {
  hash_table_ptr attributes(secret_item_get_attributes(item));
  if (!attributes || g_hash_table_size(attributes.get()) != 2) return false;
  const auto* stored_target = static_cast<const char*>(g_hash_table_lookup(attributes.get(), "target"));
  const auto* schema = static_cast<const char*>(g_hash_table_lookup(attributes.get(), "xdg:schema"));
  return stored_target && schema && target == stored_target && std::strcmp(schema, kSchema.name) == 0;
}

secret_value_ptr value_of(const Credentials::Bytes& secret) {
  // libsecret takes the buffer over; it must not be empty, even for an empty secret.
  auto* copy = static_cast<gchar*>(g_malloc(secret.empty() ? 1 : secret.size()));
  if (!secret.empty()) std::memcpy(copy, secret.data(), secret.size());
  return secret_value_ptr(secret_value_new_full(copy, static_cast<gssize>(secret.size()), kContentType, g_free));
}

}  // namespace

void Credentials::write(std::string target, Bytes secret, std::function<void(result<void>)> done) {
  m_queue.push([target = std::move(target), secret = std::move(secret), done,
                deadline = Clock::now() + m_limit](CallQueue::Finished finished) {
    auto call = new_call(target, std::move(finished), [done](const GError* e) { done(error_of(e)); }, deadline);
    if (!call) return;
    // Store first: the item with our attributes is replaced in one step, so whenever the time
    // runs out, either the old secret or the new one is kept. Items others wrote for the same
    // target carry other attributes and would shadow ours on a read; they go afterwards.
    with_service(call, [call, secret, done](gobject_ptr<SecretService> service) {
      auto value = value_of(secret);
      auto stored = next(call, [call, done, service = ref_object(service.get())](GObject*, GAsyncResult* res) {
        gerror_ptr e;
        if (!secret_service_store_finish(service.get(), res, e.out())) return call->fail(e.get());
        find_items(call, service.get(), SECRET_SEARCH_ALL, [call, done](Items items) {
          auto shadows = std::make_shared<Items>();
          for (auto& item : items)
            if (!is_ours(item.get(), call->target)) shadows->push_back(std::move(item));
          delete_items(call, shadows, 0, [call, done] { call->end([&] { done({}); }); });
        });
      });
      secret_service_store(service.get(), &kSchema, call->attributes().get(), SECRET_COLLECTION_DEFAULT,
                           call->target.c_str(), value.get(), call->cancellable.get(), stored.callback, stored.data);
    });
  });
}

void Credentials::read(std::string target, std::function<void(result<std::optional<Bytes>>)> done) {
  m_queue.push([target = std::move(target), done, deadline = Clock::now() + m_limit](CallQueue::Finished finished) {
    auto call = new_call(target, std::move(finished), [done](const GError* e) { done(error_of(e)); }, deadline);
    if (!call) return;
    with_service(call, [call, done](gobject_ptr<SecretService> service) {
      find_items(call, service.get(), SECRET_SEARCH_LOAD_SECRETS, [call, done](Items items) {
        if (items.empty()) {
          call->end([&] { done(std::optional<Bytes>{}); });
          return;
        }
        SecretItem* item = items.front().get();
        // An unlock that was dismissed, failed or ran out leaves the item locked: that is a
        // failed read, not a missing key.
        if (secret_item_get_locked(item)) {
          gerror_ptr locked(g_error_new_literal(SECRET_ERROR, SECRET_ERROR_IS_LOCKED, "密钥环已锁定"));
          return call->fail(locked.get());
        }
        secret_value_ptr value(secret_item_get_secret(item));
        if (!value) return call->fail(nullptr);
        gsize length = 0;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(secret_value_get(value.get(), &length));
        call->end([&] { done(std::optional<Bytes>(Bytes(bytes, bytes + length))); });
      });
    });
  });
}

void Credentials::remove(std::string target, std::function<void(result<void>)> done) {
  m_queue.push([target = std::move(target), done, deadline = Clock::now() + m_limit](CallQueue::Finished finished) {
    auto call = new_call(target, std::move(finished), [done](const GError* e) { done(error_of(e)); }, deadline);
    if (!call) return;
    with_service(call, [call, done](gobject_ptr<SecretService> service) {
      find_items(call, service.get(), SECRET_SEARCH_ALL, [call, done](Items items) {
        delete_items(call, std::make_shared<Items>(std::move(items)), 0, [call, done] { call->end([&] { done({}); }); });
      });
    });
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
