import { describe, expect, it } from "vitest";
import { abortError, friendlyError } from "./errors";

describe("friendlyError", () => {
  const api = "X API Key 无效或没有权限";
  const perm = "X 权限不足，请检查 API Key 或模型权限";
  const model = "X 模型不存在或 Base URL 不正确";
  const quota = "X 额度不足或请求过于频繁";
  const net = "X 网络连接失败，请检查 Base URL 是否带 /v1、服务是否允许应用内跨域请求，或网络是否可访问";

  it.each<[string, unknown, string]>([
    ["status 401", "401", api],
    ["Unauthorized", "Unauthorized", api],
    ["api_key in JSON", '{"error":{"message":"Incorrect api_key provided"}}', api],
    ["403", "HTTP 403", perm],
    ["forbidden", "Forbidden", perm],
    ["404", "404", model],
    ["model only", "The model `gpt-9` does not exist", model],
    ["429", "429", quota],
    ["rate limit", "Rate limit reached", quota],
    ["quota", "You exceeded your current quota", quota],
    ["network", new TypeError("NetworkError when attempting to fetch resource."), net],
    ["failed to fetch", new TypeError("Failed to fetch"), net],
    ["load failed", "Load failed", net],
    // Earlier rules win: a quota message that names the API key is about the key.
    ["order", '{"error":{"message":"quota exceeded for this API key"}}', api],
    ["403 before 404", "403 model not found", perm],
    // Request ids and other numbers are no status.
    ["request id", '{"error":{"message":"internal error"},"id":"req_4012abc"}', "X 请求失败：internal error"],
    ["long number", "error 14290", "X 请求失败：error 14290"],
    ["top-level message", '{"message":"服务器维护中"}', "X 请求失败：服务器维护中"],
    ["nested wins", '{"message":"外层","error":{"message":"内层"}}', "X 请求失败：内层"],
    ["error not an object", '{"error":"boom"}', 'X 请求失败：{"error":"boom"}'],
    ["JSON without message", "[1,2]", "X 请求失败：[1,2]"],
    ["plain text", "服务暂时不可用", "X 请求失败：服务暂时不可用"],
    ["empty", "", "X 请求失败"],
    ["empty error", new Error(""), "X 请求失败"],
    ["abort", abortError(), "请求已停止"],
    ["abort by name", Object.assign(new Error("The operation was aborted"), { name: "AbortError" }), "请求已停止"],
  ])("%s", (_, error, expected) => {
    expect(friendlyError("X", error)).toBe(expected);
  });

  it("searches the raw text, not the extracted detail", () => {
    expect(friendlyError("X", '{"error":{"message":"bad input"},"code":"rate limit"}')).toBe(quota);
  });
});
