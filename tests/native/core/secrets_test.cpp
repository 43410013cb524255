// The credential commands as a page sees them: the texts, what reaches the store, and the
// reply that waits for the store's answer.
#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "core/calls.hpp"
#include "fake_platform.hpp"
#include "main/app_context.hpp"
#include "main/dispatch.hpp"

namespace pebblo::testing {
namespace {

using Bytes = Platform::CredentialBytes;

// A keyring in memory. Calls are logged; an answer can be held back until the test releases
// it, and any call can be made to fail with a store error code.
class KeyringFake : public FakePlatform {
 public:
  // Keyed by the full target with its "pebblo/" prefix; the values are the encoded bytes, not the
  // text.
  std::map<std::string, Bytes> items;
  // Filled when a call arrives, before its answer runs, so a call whose answer is held back is
  // listed too.
  std::vector<std::string> calls;
  // Looked at when the answer runs, not when the call is made. Being optional, it can make a call
  // fail with code 0, which differs from no failure.
  std::optional<std::int64_t> failing_code;
  bool is_holding = false;
  std::deque<std::function<void()>> held;

  // Runs the oldest held answer. There must be one, since front() on an empty deque is undefined.
  // It is taken off the queue before it runs, so an answer that leads to another store call finds
  // the queue in order.
  void release_one() {
    auto answer = std::move(held.front());
    held.pop_front();
    answer();
  }

 protected:
  // The one place where an answer is either run at once, inside the store call, or queued for
  // release_one(). The three store operations below go through it, so holding affects them alike.
  void answer(std::function<void()> a) {
    if (is_holding)
      held.push_back(std::move(a));
    else
      a();
  }
  void write_credential_impl(std::string target, Bytes secret, std::function<void(result<void>)> done) override {
    calls.push_back("write " + target);
    // Everything but the fake itself is captured by copy, because a held answer runs after the
    // parameters of this call are gone. The map is changed inside the answer, so a held write has
    // not stored anything yet.
    answer([this, target, secret, done] {
      if (failing_code) return done(error{*failing_code, "store refused"});
      items[target] = secret;
      done({});
    });
  }
  void read_credential_impl(std::string target, std::function<void(result<std::optional<Bytes>>)> done) override {
    calls.push_back("read " + target);
    answer([this, target, done] {
      if (failing_code) return done(error{*failing_code, "store refused"});
      auto it = items.find(target);
      // A missing item is a success without a value, which is not the same as an item with no
      // bytes: the page gets null for the first and "" for the second.
      done(it == items.end() ? std::optional<Bytes>{} : std::optional<Bytes>(it->second));
    });
  }
  void delete_credential_impl(std::string target, std::function<void(result<void>)> done) override {
    calls.push_back("delete " + target);
    answer([this, target, done] {
      if (failing_code) return done(error{*failing_code, "store refused"});
      // Erasing a target that is not there does nothing, so a second delete succeeds as well.
      items.erase(target);
      done({});
    });
  }
};

class SecretsTest : public ::testing::Test {
 protected:
  // Members are built in the order they are declared, and the context is made from the two before
  // it, so it has to stay last.
  KeyringFake keyring;
  AppContext app = build_app_context();
  Context ctx{keyring, app};

  // Hands the command to the dispatcher and returns the object that will receive the reply. With
  // the keyring holding, it comes back still without a value. The check inside just says that the
  // command name was known, not that the command succeeded.
  std::shared_ptr<Answer> call(const std::string& name, json args) {
    auto answer = std::make_shared<Answer>();
    EXPECT_TRUE(dispatch_command(ctx, make_call(keyring, name, std::move(args), answer)));
    return answer;
  }
};

TEST_F(SecretsTest, ASecretRoundTripsAsUtf16AndDeletesTwice) {
  EXPECT_EQ(call("set_secret", {{"key", "k"}, {"value", "秘密😀"}})->reply(), nullptr);
  // Looks into the store itself: a round trip alone would also pass with some other encoding.
  EXPECT_EQ(keyring.items["pebblo/k"], (Bytes{0xD8, 0x79, 0xC6, 0x5B, 0x3D, 0xD8, 0x00, 0xDE}));
  EXPECT_EQ(call("get_secret", {{"key", "k"}})->reply(), "秘密😀");
  EXPECT_EQ(call("delete_secret", {{"key", "k"}})->reply(), nullptr);
  EXPECT_EQ(call("delete_secret", {{"key", "k"}})->reply(), nullptr);
  // After the delete the key reads as null, a normal reply and not an error.
  EXPECT_EQ(call("get_secret", {{"key", "k"}})->reply(), nullptr);
  EXPECT_EQ(keyring.calls, (std::vector<std::string>{"write pebblo/k", "read pebblo/k", "delete pebblo/k",
                                                     "delete pebblo/k", "read pebblo/k"}));
}

TEST_F(SecretsTest, BlankKeysNeverReachTheStore) {
  // A blank key is an error when setting, as the value would be lost unnoticed. Getting or
  // deleting one is answered with null, the same reply as for an item that does not exist.
  EXPECT_EQ(call("set_secret", {{"key", "\u3000"}, {"value", "v"}})->text(), "凭据名称不能为空");
  EXPECT_EQ(call("set_secret", {{"key", ""}, {"value", "v"}})->text(), "凭据名称不能为空");
  EXPECT_EQ(call("get_secret", {{"key", "  "}})->reply(), nullptr);
  EXPECT_EQ(call("delete_secret", {{"key", "\t"}})->reply(), nullptr);
  EXPECT_TRUE(keyring.calls.empty());
  // Not blank: spaces around a name are part of it.
  EXPECT_EQ(call("set_secret", {{"key", " k "}, {"value", ""}})->reply(), nullptr);
  // The log was empty up to here, so this one entry also shows that the space on each side reached
  // the store.
  EXPECT_EQ(keyring.calls, (std::vector<std::string>{"write pebblo/ k "}));
  EXPECT_EQ(call("get_secret", {{"key", " k "}})->reply(), "") << "an empty secret is the empty text, not null";
}

TEST_F(SecretsTest, ItemsWrittenByOthersAreReadStrictly) {
  // Put straight into the map, past the encoder, because text set through the command would not
  // give such bytes.
  keyring.items["pebblo/odd"] = {'a', 0, 'b'};
  keyring.items["pebblo/lone"] = {0x00, 0xD8};
  EXPECT_EQ(call("get_secret", {{"key", "odd"}})->reply(), "a");
  // The text is a fixed lead-in followed by the codec's own message.
  EXPECT_EQ(call("get_secret", {{"key", "lone"}})->text(), "系统凭据解码失败：invalid utf-16: lone surrogate found");
}

TEST_F(SecretsTest, StoreFailuresGiveTheCodeAsAnUnsignedNumber) {
  struct Case {
    std::int64_t code;
    const char* command;
    const char* text;
  };
  // The code is shown as 32 bits without a sign, so -1 reads 4294967295. Code 0 is still a failure
  // and is printed like the others.
  const Case cases[] = {
      {19, "set_secret", "写入系统凭据失败：19"},
      {2, "get_secret", "读取系统凭据失败：2"},
      {-1, "delete_secret", "删除系统凭据失败：4294967295"},
      {0, "get_secret", "读取系统凭据失败：0"},
  };
  for (const auto& c : cases) {
    keyring.failing_code = c.code;
    // All three commands get both arguments; the ones that take no value are not troubled by it.
    // The whole text is compared, so neither the key nor the secret can turn up in an error
    // message.
    EXPECT_EQ(call(c.command, {{"key", "sk-live-123"}, {"value", "sk-secret-value"}})->text(), c.text) << c.command;
  }
}

TEST_F(SecretsTest, ArgumentsAreReadBeforeTheStoreIsTouched) {
  struct Case {
    const char* command;
    const char* args;
    const char* text;
  };
  // A missing argument and one of the wrong type have different texts, and a null counts as the
  // wrong type, not as missing.
  const Case cases[] = {
      {"set_secret", R"({"key":5,"value":"v"})",
       "invalid args `key` for command `set_secret`: invalid type: integer `5`, expected a string"},
      {"set_secret", R"({"key":"k"})",
       "invalid args `value` for command `set_secret`: command set_secret missing required key value"},
      {"set_secret", R"({"value":"v"})",
       "invalid args `key` for command `set_secret`: command set_secret missing required key key"},
      {"get_secret", R"({"key":null})",
       "invalid args `key` for command `get_secret`: invalid type: null, expected a string"},
      {"delete_secret", R"({})",
       "invalid args `key` for command `delete_secret`: command delete_secret missing required key key"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.command, json::parse(c.args))->text(), c.text) << c.args;
  // None of the rejected calls may have got as far as the store, not even the one with a good key
  // and no value.
  EXPECT_TRUE(keyring.calls.empty());
}

TEST_F(SecretsTest, TheReplyWaitsForTheStoreAndRepliesInOrder) {
  // From here on answers queue up, so both commands are under way before the store has answered
  // either.
  keyring.is_holding = true;
  auto write = call("set_secret", {{"key", "k"}, {"value", "sk-B"}});
  auto read = call("get_secret", {{"key", "k"}});
  EXPECT_FALSE(write->value) << "answered before the store did";
  EXPECT_FALSE(read->value);
  // Releases the write, which stores the item and completes the first reply. The read stays open,
  // and when it is released it finds "sk-B", although it was asked for before the item was stored.
  keyring.release_one();
  EXPECT_EQ(write->reply(), nullptr);
  EXPECT_FALSE(read->value);
  keyring.release_one();
  EXPECT_EQ(read->reply(), "sk-B");
  // The reply has to arrive on the thread that runs this test, the same one that released the
  // answer.
  EXPECT_EQ(read->thread, std::this_thread::get_id());
}

TEST(SecretsWithoutAStore, FailVisiblyInsteadOfKeepingTheSecretElsewhere) {
  // The plain fake, without the keyring's overrides. The command must still be answered, and with
  // an error: the text is the one for store code 0.
  FakePlatform platform;
  AppContext app = build_app_context();
  Context ctx{platform, app};
  auto answer = std::make_shared<Answer>();
  ASSERT_TRUE(dispatch_command(ctx, make_call(platform, "set_secret", {{"key", "k"}, {"value", "v"}}, answer)));
  EXPECT_EQ(answer->text(), "写入系统凭据失败：0");
}

}  // namespace
}  // namespace pebblo::testing
