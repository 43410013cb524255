// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setBridgeForTests } from "../app/bridge";
import { pebbloServerUrl } from "../ai/server";
import type { AppSettings } from "../state/types";
import { editorSearch, notFound, rateLimited, widgetsReadme, widgetsRelease, widgetsRepo } from "./testing/githubReplies";
import { toolHarness } from "./testing/toolHarness";
import { routeToolRequest } from "./toolRouter";
import { searchWeb, webSearchEndpoint } from "./webSearch";

interface Sent {
  url: string;
  method: string;
  headers: Record<string, string>;
  body?: string;
  /** Requests already sent and not yet answered when this one was sent. */
  alongside: number;
}

type Answer = { status: number; body: unknown } | "never";

let sent: Sent[] = [];
let answers: (url: string) => Answer = () => {
  throw new Error("no request expected");
};

function fakeFetch() {
  let pending = 0;
  return vi.fn(async (url: string, init: RequestInit = {}) => {
    sent.push({
      url,
      method: init.method ?? "GET",
      headers: { ...(init.headers as Record<string, string>) },
      body: init.body as string | undefined,
      alongside: pending,
    });
    const answer = answers(url);
    if (answer === "never") return new Promise<Response>(() => {});
    pending++;
    await new Promise((r) => setTimeout(r, 0));
    pending--;
    const text = typeof answer.body === "string" ? answer.body : JSON.stringify(answer.body);
    return new Response(text, { status: answer.status });
  });
}

beforeEach(() => {
  sent = [];
  vi.stubGlobal("fetch", fakeFetch());
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  setBridgeForTests(null);
});

const nibbo: Partial<AppSettings> = { aiProvider: "nibbo", baseUrl: "", apiKey: "" };

async function ask(text: string, settings: Partial<AppSettings> = {}) {
  const h = toolHarness({ settings });
  return routeToolRequest(text, h.context);
}

describe("web search", () => {
  it.each<[string, Partial<AppSettings>, string]>([
    ["the maker's service", { aiProvider: "nibbo", baseUrl: "" }, `${pebbloServerUrl}/api/web-search`],
    [
      "a base URL naming nibbo",
      { aiProvider: "custom", baseUrl: "https://x.example/nibbo/v1/chat/completions" },
      "https://x.example/nibbo/api/web-search",
    ],
    ["a base URL on the maker's host", { aiProvider: "openai", baseUrl: `${pebbloServerUrl}/v2/` }, `${pebbloServerUrl}/api/web-search`],
    ["OpenAI itself", { aiProvider: "openai", baseUrl: "" }, ""],
    ["a version-like host is not a version segment", { aiProvider: "custom", baseUrl: "https://v2.nibbo.example" }, "https://v2.nibbo.example/api/web-search"],
  ])("endpoint for %s", (_name, settings, endpoint) => {
    expect(webSearchEndpoint({ apiKey: "", ...settings } as AppSettings)).toBe(endpoint);
  });

  it("fails before any request where there is no service", async () => {
    await expect(searchWeb("新闻", { aiProvider: "openai", baseUrl: "", apiKey: "k" } as AppSettings)).rejects.toThrow(
      "联网搜索目前需要使用Nibbo服务器，或把 Base URL 指向已部署搜索接口的Nibbo服务端。",
    );
    // The chat does not even try: the message goes on to the other skills and the AI.
    expect(await ask("搜索一下 pebblo 新闻", { aiProvider: "openai" })).toEqual({ handled: false });
    expect(sent).toEqual([]);
  });

  it.each([
    ["with a key", "tok-123", { "Content-Type": "application/json", Authorization: "Bearer tok-123" }],
    ["without a key", "", { "Content-Type": "application/json" }],
  ])("posts the query %s", async (_name, apiKey, headers) => {
    answers = () => ({ status: 200, body: { results: [] } });
    await searchWeb("pebblo 新闻", { ...nibbo, apiKey } as AppSettings);
    expect(sent).toEqual([
      { url: `${pebbloServerUrl}/api/web-search`, method: "POST", headers, body: '{"query":"pebblo 新闻"}', alongside: 0 },
    ]);
  });

  it("lists up to five sources as plain lines", async () => {
    const results = [
      { title: " 一 ", url: "https://a.example/1", snippet: " 摘要一 ", source: "A" },
      { title: "缺地址", snippet: "x" },
      { title: "二", url: "https://a.example/2", snippet: "" },
      "not an object",
      ...["三", "四", "五", "六", "七"].map((t, i) => ({ title: t, url: `https://a.example/${i + 3}`, snippet: 7 })),
    ];
    answers = () => ({ status: 200, body: { query: " pebblo 最新消息 ", results } });
    expect(await ask("搜索一下 pebblo 新闻", nibbo)).toEqual({
      handled: true,
      name: "web.search",
      audit: "已搜索：pebblo 最新消息",
      exp: 3,
      reply: [
        "我联网搜索了「pebblo 最新消息」，先把可参考来源列出来：",
        "1. 一",
        "   https://a.example/1",
        "   摘要一",
        "2. 二",
        "   https://a.example/2",
        "3. 三",
        "   https://a.example/3",
        "4. 四",
        "   https://a.example/4",
        "5. 五",
        "   https://a.example/5",
        "",
        "如果你要更完整的结论，我可以基于这些来源继续整理。",
      ].join("\n"),
    });
  });

  it.each<[string, Answer, Record<string, unknown>]>([
    [
      "no results, no query",
      { status: 200, body: { results: [] } },
      { audit: "无结果", reply: "我联网搜索了「pebblo 新闻」，但暂时没有找到可用结果。" },
    ],
    ["a refusal with a message", { status: 401, body: { error: { message: "bad" } } }, { reply: "联网搜索暂时不可用：bad" }],
    ["a flat message", { status: 429, body: { message: "太频繁" } }, { reply: "联网搜索暂时不可用：太频繁" }],
    ["no JSON", { status: 502, body: "<html>Bad Gateway</html>" }, { reply: "联网搜索暂时不可用：联网搜索失败：HTTP 502" }],
  ])("%s", async (_name, answer, expected) => {
    answers = () => answer;
    const result = await ask("搜索一下 pebblo 新闻", nibbo);
    expect(result).toEqual({ handled: true, name: "web.search", audit: "执行失败", ...expected });
  });

  it("reports the platform's error of a failed request", async () => {
    vi.stubGlobal("fetch", vi.fn(async () => Promise.reject(new TypeError("Failed to fetch"))));
    expect((await ask("搜索一下 pebblo 新闻", nibbo)).reply).toBe("联网搜索暂时不可用：Failed to fetch");
  });

  it("gives up after fifteen seconds", async () => {
    vi.useFakeTimers();
    answers = () => "never";
    const result = ask("搜索一下 pebblo 新闻", nibbo);
    await vi.advanceTimersByTimeAsync(14_999);
    let settled = false;
    void result.then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await result).toEqual({
      handled: true,
      name: "web.search",
      audit: "执行失败",
      reply: "联网搜索暂时不可用：请求超时（15 秒）",
    });
  });
});

const api = "https://api.github.com";
const githubHeaders = { Accept: "application/vnd.github+json", "X-GitHub-Api-Version": "2022-11-28" };

function github(overrides: Record<string, Answer> = {}): (url: string) => Answer {
  const replies: Record<string, Answer> = {
    [`${api}/repos/octo/widgets`]: { status: 200, body: widgetsRepo },
    [`${api}/repos/octo/widgets/readme`]: { status: 200, body: widgetsReadme },
    [`${api}/repos/octo/widgets/releases/latest`]: { status: 200, body: widgetsRelease },
    ...overrides,
  };
  return (url) => replies[url] ?? { status: 404, body: notFound };
}

const widgetsReply = [
  "我找到了 GitHub 项目：octo/widgets",
  "简介：小部件集合",
  "地址：https://github.com/octo/widgets",
  "语言：TypeScript · ★ 1.3k · Fork 999 · Issues 13k",
  "License：MIT · 默认分支：trunk · 更新：2024/5/3",
  "Topics：ui、widgets",
  "",
  "最新 Release：稳定版（v1.2.0）",
  "   https://github.com/octo/widgets/releases/tag/v1.2.0",
  "",
  "README 摘要：小部件\n小部件 一个 好用 的工具。",
  "README：https://github.com/octo/widgets/blob/trunk/README.md",
  "",
  "目前我只读取了公开元数据、README 和 latest release，没有 clone 仓库，也没有执行任何代码。",
];

describe("GitHub look-up", () => {
  it("reads a named repository with three requests, the last two side by side", async () => {
    answers = github();
    expect(await ask("看看 octo/widgets 这个仓库")).toEqual({
      handled: true,
      name: "github.repo",
      audit: "已读取：octo/widgets",
      reply: widgetsReply.join("\n"),
      exp: 4,
    });
    expect(sent.map(({ url, method, headers, alongside }) => [url, method, headers, alongside])).toEqual([
      [`${api}/repos/octo/widgets`, "GET", githubHeaders, 0],
      [`${api}/repos/octo/widgets/readme`, "GET", githubHeaders, 0],
      [`${api}/repos/octo/widgets/releases/latest`, "GET", githubHeaders, 1],
    ]);
  });

  it("looks a link up directly, without .git and without alternatives", async () => {
    answers = github();
    const result = await ask("https://github.com/octo/widgets.git");
    expect(result.reply).toBe(widgetsReply.join("\n"));
    expect(sent[0].url).toBe(`${api}/repos/octo/widgets`);
    expect(sent).toHaveLength(3);
  });

  it.each<[string, Record<string, unknown>, Record<string, Answer>, string[], string[]]>([
    [
      "a licence without an SPDX id, no topics, no language",
      { license: { name: "Custom Licence", spdx_id: null }, topics: [], language: null, description: null },
      {},
      ["License：Custom Licence · 默认分支：trunk", "Topics：无", "语言：未知 · "],
      ["简介："],
    ],
    ["no licence", { license: null }, {}, ["License：未声明 · "], []],
    [
      "no release, no README",
      {},
      {
        [`${api}/repos/octo/widgets/releases/latest`]: { status: 404, body: notFound },
        [`${api}/repos/octo/widgets/readme`]: { status: 500, body: "oops" },
      },
      ["\n最新 Release：未找到公开 latest release\n", "\nREADME：未读取到公开 README\n"],
      ["README 摘要"],
    ],
    [
      "a README that is not Base64 and a release without a name",
      {},
      {
        [`${api}/repos/octo/widgets/readme`]: { status: 200, body: { content: "***" } },
        [`${api}/repos/octo/widgets/releases/latest`]: { status: 200, body: { tag_name: "v2", name: null } },
      },
      ["README：未读取到公开 README", "最新 Release：v2（v2）\n   https://github.com/octo/widgets/releases\n"],
      [],
    ],
    [
      "a README of only code, without its page",
      {},
      { [`${api}/repos/octo/widgets/readme`]: { status: 200, body: { content: btoa("```\nrm -rf /\n```") } } },
      ["README 摘要：\nREADME：https://github.com/octo/widgets/blob/trunk/README.md"],
      [],
    ],
  ])("%s", async (_name, repoChanges, overrides, present, absent) => {
    answers = github({ [`${api}/repos/octo/widgets`]: { status: 200, body: { ...widgetsRepo, ...repoChanges } }, ...overrides });
    const reply = (await ask("看看 octo/widgets 这个仓库")).reply!;
    for (const part of present) expect(reply).toContain(part);
    for (const part of absent) expect(reply).not.toContain(part);
  });

  it("searches by words and lists the next hits", async () => {
    const search = `${api}/search/repositories?q=markdown%20editor&sort=stars&order=desc&per_page=4`;
    answers = (url) => (url === search ? { status: 200, body: editorSearch } : { status: 404, body: notFound });
    const result = await ask("开源项目 markdown editor");
    expect(sent.map((s) => s.url)).toEqual([
      search,
      `${api}/repos/mark/editor/readme`,
      `${api}/repos/mark/editor/releases/latest`,
    ]);
    expect(result.audit).toBe("已读取：mark/editor");
    expect(result.reply).toContain(
      [
        "",
        "相近结果：",
        "1. zed/md · ★ 10.0k",
        "   https://github.com/zed/md",
        "2. pad/write · ★ 999",
        "   https://github.com/pad/write",
        "3. ink/quill · ★ 1.1k",
        "   https://github.com/ink/quill",
        "   Rich text",
        "",
        "目前我只读取了",
      ].join("\n"),
    );
  });

  it.each([
    ["开源项目 番茄钟 (gui)!", "q=%E7%95%AA%E8%8C%84%E9%92%9F%20(gui)&"],
    ["仓库：c++ 框架", "q=c%2B%2B%20%E6%A1%86%E6%9E%B6&"],
  ])("encodes the search words of %j", async (text, query) => {
    answers = () => ({ status: 200, body: { items: [] } });
    const result = await ask(text);
    expect(sent).toHaveLength(1);
    expect(sent[0].url).toContain(query);
    expect(result.reply).toMatch(/^GitHub 项目检索失败：没有找到匹配的 GitHub 仓库：/u);
  });

  it.each<[string, Answer, string]>([
    ["a rate limit", { status: 403, body: rateLimited }, "GitHub 项目检索失败：API rate limit exceeded"],
    ["a missing repository", { status: 404, body: notFound }, "GitHub 项目检索失败：Not Found"],
    ["an error without a message", { status: 503, body: "" }, "GitHub 项目检索失败：GitHub API 请求失败：HTTP 503"],
  ])("%s", async (_name, answer, reply) => {
    answers = () => answer;
    expect(await ask("看看 octo/widgets 这个仓库")).toEqual({ handled: true, name: "github.repo", audit: "执行失败", reply });
    expect(sent).toHaveLength(1);
  });

  it("gives up after fifteen seconds, and a slow README counts as none", async () => {
    vi.useFakeTimers();
    answers = () => "never";
    const stuck = ask("看看 octo/widgets 这个仓库");
    await vi.advanceTimersByTimeAsync(15_000);
    expect((await stuck).reply).toBe("GitHub 项目检索失败：请求超时（15 秒）");

    answers = github({ [`${api}/repos/octo/widgets/readme`]: "never" });
    const slow = ask("看看 octo/widgets 这个仓库");
    await vi.advanceTimersByTimeAsync(15_000);
    const reply = (await slow).reply!;
    expect(reply).toContain("README：未读取到公开 README");
    expect(reply).toContain("最新 Release：稳定版（v1.2.0）");
  });

  it("tries GitHub before the web search when both skills are on", async () => {
    answers = github();
    const result = await ask("搜索一下 octo/widgets 这个仓库", nibbo);
    expect(result.name).toBe("github.repo");
    expect(sent.every((s) => s.url.startsWith(api))).toBe(true);
  });
});
