// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { streamChatReply } from "../ai/entry";
import { extractMemories } from "../ai/memoryExtraction";
import { wrapUserInput } from "../ai/systemPrompt";
import { setBridgeForTests } from "../app/bridge";
import { fakeShell } from "../app/testing/fakeShell";
import { initialState } from "../state/createStore";
import { useAppStore } from "../state/store";
import { routeToolRequest } from "../tools/toolRouter";
import { physicalSize, speechWindowSize, type SpeechExchange } from "./speechSize";
import { SpeechWindow } from "./SpeechWindow";

vi.mock("../ai/entry", () => ({ streamChatReply: vi.fn() }));
vi.mock("../ai/memoryExtraction", () => ({ extractMemories: vi.fn() }));
vi.mock("../tools/toolRouter", async (original) => ({ ...(await original<object>()), routeToolRequest: vi.fn() }));
const stream = vi.mocked(streamChatReply);
const extract = vi.mocked(extractMemories);
const route = vi.mocked(routeToolRequest);

const state = () => useAppStore.getState();
const stored = () => state().messages.map((m) => [m.role, m.content]);
const advance = (ms: number) => act(async () => void vi.advanceTimersByTime(ms));
const flush = () => act(async () => {});
const input = () => screen.getByPlaceholderText("和我说一句…") as HTMLInputElement;
const card = () => screen.queryByTestId("speech-card");
const replies = () => screen.queryAllByTestId("speech-reply").map((r) => r.textContent);

function exchange(prompt: number, reply: number, pending = false): SpeechExchange {
  return { id: "x", prompt: "问".repeat(prompt), reply: "答".repeat(reply), pending };
}

describe("speechWindowSize", () => {
  it.each<[number, SpeechExchange[], boolean, [number, number]]>([
    [10, [], false, [250, 124]],
    [40, [], false, [300, 126]],
    [80, [], false, [340, 144]],
    [10, [exchange(6, 0, true)], true, [250, 190]],
    [30, [exchange(20, 60), exchange(20, 60), exchange(20, 100)], false, [340, 330]],
    [10, [], true, [250, 190]],
  ])("line %i with %j, busy %s", (line, exchanges, busy, [width, height]) => {
    expect(speechWindowSize("字".repeat(line), exchanges, busy)).toEqual({ width, height });
  });

  it("counts code units and trims the line", () => {
    expect(speechWindowSize(`  ${"😀".repeat(18)}  `, [], false).width).toBe(300);
    expect(physicalSize({ width: 250, height: 124 }, 1.5)).toEqual({ width: 375, height: 186 });
  });
});

async function open() {
  vi.useFakeTimers();
  const shell = fakeShell();
  render(<SpeechWindow />);
  await flush();
  const say = async (text: unknown) => {
    await shell.emit("speech-message", { text });
    await flush();
  };
  const resizes = () => shell.calls().filter(([name]) => name === "resize_speech_window").map(([, args]) => [args.width, args.height]);
  const hidden = () => shell.calls().filter(([name]) => name === "hide_speech_window").length;
  return { shell, say, resizes, hidden };
}

async function answer(text: string) {
  fireEvent.change(input(), { target: { value: text } });
  fireEvent.keyDown(input(), { key: "Enter" });
  await flush();
}

function reply(...pieces: string[]) {
  stream.mockImplementationOnce(async function* () {
    yield* pieces;
  });
}

beforeEach(() => {
  localStorage.clear();
  useAppStore.setState({ ...initialState() });
  stream.mockReset();
  extract.mockReset().mockResolvedValue([]);
  route.mockReset().mockResolvedValue({ handled: false });
  vi.spyOn(document, "hasFocus").mockReturnValue(false);
});

afterEach(() => {
  cleanup();
  setBridgeForTests(null);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("a line", () => {
  it("shows, sizes the window in physical pixels and takes the caret 80 ms later", async () => {
    vi.stubGlobal("devicePixelRatio", 2);
    const bubble = await open();
    await bubble.say("一二三四五六七八九十");
    expect(screen.getByTestId("speech-line").textContent).toBe("一二三四五六七八九十");
    expect(bubble.resizes()).toEqual([[500, 248]]);
    expect(document.activeElement).not.toBe(input());
    await advance(80);
    expect(document.activeElement).toBe(input());
    vi.unstubAllGlobals();
  });

  it("is ignored without a text", async () => {
    const bubble = await open();
    await bubble.say("你好");
    for (const payload of [null, { text: 5 }, {}]) await bubble.shell.emit("speech-message", payload);
    expect(screen.getByTestId("speech-line").textContent).toBe("你好");
  });

  it("hides after 12 s alone and 22 s after an exchange", async () => {
    const bubble = await open();
    await bubble.say("你好");
    await advance(11_999);
    expect(bubble.hidden()).toBe(0);
    await advance(1);
    expect(bubble.hidden()).toBe(1);
    expect(card()).toBeNull();

    await bubble.say("在吗");
    reply("在的");
    await answer("嗯");
    await flush();
    input().blur();
    await advance(21_999);
    expect(bubble.hidden()).toBe(1);
    await advance(1);
    expect(bubble.hidden()).toBe(2);
  });

  it.each([
    ["the pointer on the card", () => fireEvent.mouseEnter(card()!)],
    ["text in the input", () => fireEvent.change(input(), { target: { value: "写到一半" } })],
    [
      "the focus in the input of a focused window",
      () => {
        vi.mocked(document.hasFocus).mockReturnValue(true);
        fireEvent.focus(window);
      },
    ],
  ])("stays open with %s", async (_, hold) => {
    const bubble = await open();
    await bubble.say("你好");
    await advance(80);
    await act(async () => hold());
    await advance(60_000);
    expect(bubble.hidden()).toBe(0);
  });

  it("closes on Escape, and the next line starts without exchanges", async () => {
    const bubble = await open();
    await bubble.say("你好");
    reply("好呀");
    await answer("一起玩");
    expect(replies()).toEqual(["好呀"]);
    fireEvent.keyDown(input(), { key: "Escape" });
    expect(bubble.hidden()).toBe(1);
    expect(card()).toBeNull();
    await bubble.say("又见面了");
    expect(replies()).toEqual([]);
  });

  it("keeps the last three exchanges", async () => {
    const bubble = await open();
    await bubble.say("你好");
    for (const n of [1, 2, 3, 4]) {
      reply(`答${n}`);
      await answer(`问${n}`);
    }
    expect(replies()).toEqual(["答2", "答3", "答4"]);
  });

  it("sends nothing and closes nothing while an input method composes", async () => {
    const bubble = await open();
    await bubble.say("你好");
    fireEvent.change(input(), { target: { value: "ni" } });
    fireEvent.keyDown(input(), { key: "Enter", isComposing: true });
    fireEvent.keyDown(input(), { key: "Enter", keyCode: 229 });
    fireEvent.keyDown(input(), { key: "Escape", isComposing: true });
    await flush();
    expect([stored().length, bubble.hidden(), input().value]).toEqual([0, 0, "ni"]);
  });

  it("turns an unavailable voice input into an exchange", async () => {
    const bubble = await open();
    await bubble.say("你好");
    fireEvent.click(screen.getByTitle("当前环境不支持语音输入"));
    expect(screen.getAllByTestId("speech-exchange").map((e) => e.textContent)).toEqual(["语音输入当前环境不支持语音输入"]);
    expect(bubble.resizes().length).toBe(2);
  });

  it("resets at once for a new line during an answer, while the answer still stores its reply", async () => {
    const bubble = await open();
    await bubble.say("第一句");
    let finish = () => {};
    stream.mockImplementationOnce(async function* () {
      yield "一半";
      await new Promise<void>((resolve) => (finish = resolve));
      yield "结束";
    });
    await answer("问");
    expect(replies()).toEqual(["一半"]);
    await bubble.say("第二句");
    expect(replies()).toEqual([]);
    expect(input().disabled).toBe(false);
    await act(async () => finish());
    await flush();
    expect(replies()).toEqual([]);
    expect(stored()).toEqual([["user", "问"], ["assistant", "一半结束"]]);
  });
});

describe("sendSpeechInput", () => {
  it("gives the input the keyboard back once the answer is shown, unless the user went elsewhere", async () => {
    const bubble = await open();
    await bubble.say("在呢");
    await advance(80);
    expect(document.activeElement).toBe(input());
    let finish = () => {};
    stream.mockImplementation(async function* () {
      await new Promise<void>((resolve) => (finish = resolve));
      yield "好的";
    });
    await answer("陪我聊聊");
    expect(input().disabled).toBe(true);
    // A disabled input lets go of the focus, which the browser leaves with the page (jsdom keeps
    // it on the disabled input, so it is moved off by hand).
    const passing = document.body.appendChild(document.createElement("button"));
    passing.focus();
    passing.remove();
    expect(document.activeElement).toBe(document.body);
    await act(async () => finish());
    await flush();
    expect([replies(), input().disabled, document.activeElement === input()]).toEqual([["好的"], false, true]);
    // Escape now closes at once.
    fireEvent.keyDown(input(), { key: "Escape" });
    expect(bubble.hidden()).toBe(1);

    // The user clicked into another field meanwhile: the focus stays there.
    await bubble.say("还在呢");
    await advance(80);
    await answer("再说一句");
    const elsewhere = document.body.appendChild(document.createElement("input"));
    elsewhere.focus();
    await act(async () => finish());
    await flush();
    expect(document.activeElement).toBe(elsewhere);
    elsewhere.remove();
    stream.mockReset();
  });

  it("hands a desktop action to the dialog", async () => {
    const bubble = await open();
    bubble.shell.invoke.mockImplementation(async (name) => {
      if (name === "handoff_speech_to_dialog") throw "对话窗口不存在";
      return null;
    });
    await bubble.say("你好");
    await answer("帮我点击一下");
    const handoff = "这个操作需要在主对话窗口里确认。我已经帮你打开主对话，并把内容填好了。";
    expect(replies()).toEqual([handoff]);
    expect(state().pendingDialogDraft).toMatchObject({ text: "帮我点击一下", source: "speech" });
    expect(bubble.shell.calls().map(([name]) => name).filter((n) => n !== "resize_speech_window")).toEqual(["handoff_speech_to_dialog", "open_dialog_window"]);
    expect(bubble.shell.calls().find(([name]) => name === "handoff_speech_to_dialog")?.[1]).toEqual({ text: "帮我点击一下" });
    expect(state().agentActionLogs.map(({ toolName, status, summary, source }) => ({ toolName, status, summary, source }))).toEqual([
      { toolName: "window.open", status: "已转交主对话", summary: "帮我点击一下", source: "speech" },
    ]);
    expect(stored()).toEqual([["user", "帮我点击一下"], ["assistant", handoff]]);
    expect(route).not.toHaveBeenCalled();
    expect(input().disabled).toBe(false);
  });

  it("answers with a local tool, its growth and its event in this window", async () => {
    await open().then((b) => b.say("你好"));
    route.mockResolvedValueOnce({ handled: true, name: "todo.add", reply: "已添加待办：买牛奶", exp: 4, openTab: "todo", petEvent: "收到，待办已经记好啦" });
    await answer("提醒我买牛奶");
    expect(replies()[0]?.split("\n")[0]).toBe("工具执行记录：todo.add");
    expect(state().petStats.exp).toBe(4);
    expect(state().petEvent?.message).toBe("收到，待办已经记好啦");
    expect(state().agentActionLogs[0]).toMatchObject({ toolName: "todo.add", status: "已处理", summary: "已添加待办：买牛奶", source: "speech" });
    expect(stored()).toEqual([["user", "提醒我买牛奶"], ["assistant", "工具执行记录：todo.add\n已添加待办：买牛奶"]]);
    expect(stream).not.toHaveBeenCalled();
  });

  it("asks the AI with the conversation before this send and the line, and grows the reply", async () => {
    state().addMessage({ role: "user", content: "早" });
    state().addMessage({ role: "assistant", content: "早上好" });
    const bubble = await open();
    await bubble.say("今天想做什么？");
    let next = () => {};
    stream.mockImplementationOnce(async function* () {
      yield "去";
      await new Promise<void>((resolve) => (next = resolve));
      yield "散步 ";
    });
    await answer("出去走走");
    expect(replies()).toEqual(["去"]);
    await act(async () => next());
    await flush();
    expect(replies()).toEqual(["去散步"]);
    const [prompt, history, settings] = stream.mock.calls[0];
    expect(prompt).toBe(wrapUserInput("出去走走", state().memories));
    expect(history.map((m) => [m.role, m.content])).toEqual([["user", "早"], ["assistant", "早上好"], ["assistant", "今天想做什么？"]]);
    expect((history[2] as { id?: string }).id).toBe("speech-context");
    expect(settings).toBe(state().settings);
    expect(stored().slice(2)).toEqual([["user", "出去走走"], ["assistant", "去散步"]]);
    expect(extract).toHaveBeenCalledWith("出去走走", "去散步", state().memories, state().settings);
    expect([state().petStats.exp, state().isLoading, input().disabled]).toEqual([0, false, false]);
  });

  it.each([
    ["an empty reply", () => reply("  "), "我刚才没有收到有效回复。"],
    [
      "a throw",
      () =>
        stream.mockImplementationOnce(async function* () {
          throw new Error("boom");
        }),
      "连接失败：boom",
    ],
    ["a router that throws", () => route.mockRejectedValueOnce("离线"), "连接失败：离线"],
    [
      "a stream that breaks after text, keeping the text shown",
      () =>
        stream.mockImplementationOnce(async function* () {
          yield "断开前";
          throw new Error("failed to read response: reset");
        }),
      "断开前\n\n连接失败：failed to read response: reset",
    ],
  ])("answers %s with its text", async (_, arrange, text) => {
    await open().then((b) => b.say("你好"));
    arrange();
    await answer("在吗");
    expect(replies()).toEqual([text]);
    expect(stored()).toEqual([["user", "在吗"], ["assistant", text]]);
    expect(input().disabled).toBe(false);
  });
});
