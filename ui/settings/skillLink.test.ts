// The link reader against a stand-in fetch: request interception in the browser cannot stage
// a cross-origin redirect, so the final-address rule is checked here.
import { afterEach, describe, expect, it, vi } from "vitest";
import { fetchSkillList } from "./skillLink";

function answer(body: string, init: { status?: number; url?: string; redirected?: boolean; length?: string } = {}) {
  const response = new Response(body, { status: init.status ?? 200, headers: init.length ? { "content-length": init.length } : {} });
  Object.defineProperty(response, "url", { value: init.url ?? "https://raw.githubusercontent.com/o/r/x.json" });
  Object.defineProperty(response, "redirected", { value: init.redirected ?? false });
  return response;
}

afterEach(() => vi.unstubAllGlobals());

describe("skill list link", () => {
  it.each([
    [answer("[]", { redirected: true, url: "https://example.com/x" }), "链接跳转到了不允许的地址"],
    [answer("[]", { redirected: true, url: "http://raw.githubusercontent.com/x" }), "链接跳转到了不允许的地址"],
    [answer("nope", { status: 404 }), "HTTP 404"],
    [answer(" ".repeat(1024 * 1024 + 1)), "技能清单超过 1MB"],
    [answer("[]", { length: String(2 * 1024 * 1024) }), "技能清单超过 1MB"],
  ])("refuses %#: %s", async (response, text) => {
    vi.stubGlobal("fetch", vi.fn(async () => response));
    await expect(fetchSkillList("https://raw.githubusercontent.com/o/r/x.json")).rejects.toThrow(text);
  });

  it("says in Chinese that the link could not be read, with the engine's reason", async () => {
    vi.stubGlobal("fetch", vi.fn(async () => Promise.reject(new TypeError("Load failed"))));
    await expect(fetchSkillList("https://raw.githubusercontent.com/o/r/x.json")).rejects.toThrow(/^无法读取链接（Load failed）$/);
  });

  it("follows a redirect that stays on the allowed hosts, asking without credentials or referrer", async () => {
    const fetch = vi.fn(async () => answer("[1]", { redirected: true, url: "https://gist.githubusercontent.com/u/1/raw/x.json" }));
    vi.stubGlobal("fetch", fetch);
    expect(await fetchSkillList("https://github.com/o/r/blob/main/x.json")).toBe("[1]");
    expect(fetch).toHaveBeenCalledWith("https://raw.githubusercontent.com/o/r/main/x.json", expect.objectContaining({
      credentials: "omit", referrerPolicy: "no-referrer", cache: "no-store",
    }));
  });
});
