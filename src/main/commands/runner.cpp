// The one boundary around command bodies: the thread they run on, the catch-all, the reply.
#include <exception>
#include <thread>

#include "main/commands/command.hpp"

namespace pebblo {
namespace {

// An exception escaping a body must not end the process or leave the page waiting.
result<json> run_guarded(Context& ctx, const CommandCall& call, CommandBody body) {
  try {
    return body(ctx, Args(call.name, call.args, &call.duplicates));
  } catch (const std::exception& e) {
    return error{0, "命令 " + call.name + " 执行失败：" + e.what()};
  } catch (...) {
    return error{0, "命令 " + call.name + " 执行失败"};
  }
}

template <class Work>
void run_answering(CommandCall& call, Work work) {
  try {
    work();
  } catch (const std::exception& e) {
    call.reply.reject("命令 " + call.name + " 执行失败：" + e.what());
  } catch (...) {
    call.reply.reject("命令 " + call.name + " 执行失败");
  }
}

}  // namespace

Deferred answer_now(result<json> value) {
  return [value = std::move(value)](Reply reply) mutable { reply.send(std::move(value)); };
}

void run_deferred(Context& ctx, CommandCall&& call, DeferredBody body) {
  // The reply handle moves into the work; if the work throws before it took the handle, the
  // call is still answered here.
  run_answering(call, [&] {
    auto work = body(ctx, Args(call.name, call.args, &call.duplicates));
    if (!work) {
      call.reply.send(work.error());
      return;
    }
    (*work)(std::move(call.reply));
  });
}

void run_sync(Context& ctx, CommandCall&& call, CommandBody body) {
  call.reply.send(run_guarded(ctx, call, body));
}

void run_task(Context& ctx, CommandCall&& call, CommandBody body) {
  // One thread per call, never a pool: a long download must not hold up a stream, and
  // nothing waits for a task at exit. Shared so that the call can still be answered when
  // no thread can be started.
  auto shared = std::make_shared<CommandCall>(std::move(call));
  try {
    std::thread([&ctx, shared, body] {
      try {
        shared->reply.send(run_guarded(ctx, *shared, body));
      } catch (...) {
        // Even a failing reply must not take the process down with it.
      }
    }).detach();
  } catch (const std::exception& e) {
    shared->reply.reject("无法启动命令 " + shared->name + "：" + e.what());
  }
}

}  // namespace pebblo
