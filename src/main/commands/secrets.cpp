// The credential store: one item per key name, the secret kept as UTF-16LE bytes. The key
// name becomes a keyring attribute, a C text, so one holding a NUL is refused with the
// arguments; then it is tested for blankness before anything else; the store's own error reaches the page
// only as its code, never with what was being stored.
#include <cstdint>
#include <memory>

#include "main/commands/command.hpp"
#include "main/secret_codec.hpp"

namespace pebblo {
namespace {

std::string failed(std::string_view what, const error& e) {
  return std::string(what) + std::to_string(static_cast<std::uint32_t>(e.code));
}

// The store answers through a std::function, which must be copyable; the reply is not.
std::shared_ptr<Reply> hold(Reply reply) { return std::make_shared<Reply>(std::move(reply)); }

}  // namespace

result<Deferred> set_secret(Context& ctx, const Args& args) {
  auto key = args.get<CText>("key");
  if (!key) return key.error();
  auto value = args.get<std::string>("value");
  if (!value) return value.error();
  if (is_blank_key(key->text)) return error{0, "凭据名称不能为空"};
  return Deferred([&platform = ctx.platform, target = make_credential_target(key->text),
                   blob = encode_credential_blob(*value)](Reply reply) mutable {
    platform.write_credential(std::move(target), std::move(blob), [reply = hold(std::move(reply))](result<void> written) {
      if (!written) return reply->reject(failed("写入系统凭据失败：", written.error()));
      reply->resolve(nullptr);
    });
  });
}

result<Deferred> get_secret(Context& ctx, const Args& args) {
  auto key = args.get<CText>("key");
  if (!key) return key.error();
  if (is_blank_key(key->text)) return answer_now(json(nullptr));
  return Deferred([&platform = ctx.platform, target = make_credential_target(key->text)](Reply reply) mutable {
    platform.read_credential(std::move(target), [reply = hold(std::move(reply))](auto read) {
      if (!read) return reply->reject(failed("读取系统凭据失败：", read.error()));
      if (!*read) return reply->resolve(nullptr);
      auto text = decode_credential_blob(**read);
      if (!text) return reply->reject("系统凭据解码失败：" + text.error().message);
      reply->resolve(std::move(*text));
    });
  });
}

result<Deferred> delete_secret(Context& ctx, const Args& args) {
  auto key = args.get<CText>("key");
  if (!key) return key.error();
  if (is_blank_key(key->text)) return answer_now(json(nullptr));
  return Deferred([&platform = ctx.platform, target = make_credential_target(key->text)](Reply reply) mutable {
    platform.delete_credential(std::move(target), [reply = hold(std::move(reply))](result<void> removed) {
      if (!removed) return reply->reject(failed("删除系统凭据失败：", removed.error()));
      reply->resolve(nullptr);
    });
  });
}

}  // namespace pebblo
