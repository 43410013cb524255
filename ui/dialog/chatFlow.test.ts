import { describe, expect, it } from "vitest";
import type { ChatMessage } from "../state/types";
import { outgoingTurn, regenerationOf, regenerationText, stoppedReply } from "./chatFlow";
import { toolRecord } from "./toolRecord";
import type { ToolResult } from "../tools/toolRouter";

const image = { dataUrl: "data:image/png;base64,AAAA", mimeType: "image/png", base64: "AAAA" };
const file = { name: "todo.md", size: 12, content: "- 买牛奶\n- 交房租" };

describe("outgoingTurn", () => {
  it("has nothing to send without text or attachments", () => {
    expect(outgoingTurn("", null, null)).toBeNull();
  });

  it.each([
    ["text only", "你好", null, null, "你好", "你好"],
    ["image only", "", image, null, "请帮我分析这张图片的内容", "请帮我分析这张图片的内容"],
    ["file only", "", null, file, "请阅读附件内容\n\n[附加文件：todo.md]\n- 买牛奶\n- 交房租", "请阅读附件内容\n\n[已附加文件：todo.md]"],
    ["text and file", "总结一下", null, file, "总结一下\n\n[附加文件：todo.md]\n- 买牛奶\n- 交房租", "总结一下\n\n[已附加文件：todo.md]"],
    ["image and file", "", image, file, "请帮我分析这张图片的内容\n\n[附加文件：todo.md]\n- 买牛奶\n- 交房租", "请帮我分析这张图片的内容\n\n[已附加文件：todo.md]"],
  ])("%s", (_name, text, img, attached, prompt, stored) => {
    const turn = outgoingTurn(text, img, attached)!;
    expect(turn.prompt).toBe(prompt);
    expect(turn.message.role).toBe("user");
    expect(turn.message.content).toBe(stored);
    if (img) {
      expect(turn.message.attachments).toEqual([
        { id: expect.stringMatching(/^[0-9a-f-]{36}$/), type: "image", name: "截图", dataUrl: image.dataUrl, mimeType: "image/png" },
      ]);
    } else {
      expect("attachments" in turn.message).toBe(false);
    }
  });
});

describe("stopped replies", () => {
  it.each([
    ["半句话", "半句话\n\n（已停止）"],
    ["", "已停止生成\n\n（已停止）"],
  ])("%j", (partial, stored) => {
    expect(stoppedReply(partial)).toBe(stored);
  });
});

describe("regeneration", () => {
  it.each([
    ["总结一下\n\n[已附加文件：todo.md]", "总结一下"],
    ["看图\n\n[已附加图片]", "看图"],
    ["看图\n\n[已附加图片]\n\n[已附加文件：a.txt]", "看图"],
    // Markers count only after two line breaks, and a file marker needs a name on its line.
    ["[已附加文件：a.txt] 是什么", "[已附加文件：a.txt] 是什么"],
    ["问\n[已附加图片]", "问\n[已附加图片]"],
    ["问\n\n[已附加文件：]", "问\n\n[已附加文件：]"],
    ["问\n\n[已附加文件：a\nb]", "问\n\n[已附加文件：a\nb]"],
    // Nothing but a marker: asked as it stands.
    ["\n\n[已附加图片]", "\n\n[已附加图片]"],
    ["  你好  ", "你好"],
  ])("%j is asked as %j", (content, text) => {
    expect(regenerationText(content)).toBe(text);
  });

  const at = (id: string, role: "user" | "assistant", content: string): ChatMessage => ({ id, role, content, timestamp: 1 });
  const messages = [
    at("a0", "assistant", "欢迎"),
    at("u1", "user", "第一问"),
    at("a1", "assistant", "第一答"),
    at("u2", "user", "第二问\n\n[已附加文件：x.txt]"),
    at("a2", "assistant", "第二答"),
  ];

  it.each([
    ["a1", { text: "第一问", history: messages.slice(0, 1) }],
    ["a2", { text: "第二问", history: messages.slice(0, 3) }],
    ["a0", null],
    ["u1", null],
    ["gone", null],
  ])("of %s", (id, expected) => {
    expect(regenerationOf(messages, id)).toEqual(expected);
  });
});

describe("toolRecord", () => {
  it.each<[string, ToolResult, string, object | null]>([
    [
      "a skill without audit",
      { handled: true, name: "todo.add", reply: "好的，已添加待办：买牛奶" },
      "工具执行记录：todo.add\n好的，已添加待办：买牛奶",
      { toolName: "todo.add", status: "已处理", summary: "好的，已添加待办：买牛奶", source: "dialog" },
    ],
    [
      "a refusal: no name, no log",
      { handled: true, audit: "已拒绝", reply: "当前权限不允许。" },
      "状态：已拒绝\n当前权限不允许。",
      null,
    ],
    [
      "no reply",
      { handled: true, name: "window.open", audit: "已执行" },
      "工具执行记录：window.open\n状态：已执行\n已完成。",
      { toolName: "window.open", status: "已执行", summary: "已完成。", source: "dialog" },
    ],
    [
      "an empty reply gives no line",
      { handled: true, name: "memory.list", reply: "" },
      "工具执行记录：memory.list",
      { toolName: "memory.list", status: "已处理", summary: "已完成。", source: "dialog" },
    ],
    [
      "the screenshot tool shows the editor hint",
      { handled: true, name: "screenshot.capture", audit: "已执行", reply: "已启动截图，选好区域后我会继续分析。" },
      "工具执行记录：screenshot.capture\n状态：已执行\n截图已打开。选区或批注后点击使用，图片会先放到输入框里，确认后再发送给 AI。",
      {
        toolName: "screenshot.capture",
        status: "已执行",
        summary: "截图已打开。选区或批注后点击使用，图片会先放到输入框里，确认后再发送给 AI。",
        source: "dialog",
      },
    ],
    [
      "a failed screenshot keeps its failure",
      { handled: true, name: "screenshot.capture", audit: "执行失败", reply: "截图启动失败：无法连接显示器" },
      "工具执行记录：screenshot.capture\n状态：执行失败\n截图启动失败：无法连接显示器",
      { toolName: "screenshot.capture", status: "执行失败", summary: "截图启动失败：无法连接显示器", source: "dialog" },
    ],
  ])("%s", (_name, result, content, log) => {
    const record = toolRecord(result, "dialog");
    expect(record.content).toBe(content);
    expect(record.log).toEqual(log);
    expect(record.remembersPrompt).toBe(result.name === "screenshot.capture" && result.audit === "已执行");
  });

  // The speech bubble has no screenshot editor: every reply is shown as the tool gave it.
  it.each<[string, ToolResult, string, object]>([
    [
      "a skill without audit",
      { handled: true, name: "todo.add", reply: "好，已添加待办：「买牛奶」" },
      "工具执行记录：todo.add\n好，已添加待办：「买牛奶」",
      { toolName: "todo.add", status: "已处理", summary: "好，已添加待办：「买牛奶」", source: "speech" },
    ],
    [
      "the screenshot tool keeps its own reply",
      { handled: true, name: "screenshot.capture", audit: "已执行", reply: "已启动截图，选好区域后我会继续分析。" },
      "工具执行记录：screenshot.capture\n状态：已执行\n已启动截图，选好区域后我会继续分析。",
      { toolName: "screenshot.capture", status: "已执行", summary: "已启动截图，选好区域后我会继续分析。", source: "speech" },
    ],
  ])("from the speech bubble: %s", (_name, result, content, log) => {
    const record = toolRecord(result, "speech");
    expect(record.content).toBe(content);
    expect(record.log).toEqual(log);
    expect(record.remembersPrompt).toBe(false);
  });
});
