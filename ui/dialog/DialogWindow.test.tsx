// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setBridgeForTests } from "../app/bridge";
import { deferred } from "../app/testing/deferred";
import { fakeShell } from "../app/testing/fakeShell";
import { streamChatReply } from "../ai/entry";
import { abortError } from "../ai/errors";
import { replyCutNote, replyLimit } from "../ai/replyLimit";
import { extractMemories } from "../ai/memoryExtraction";
import { wrapUserInput } from "../ai/systemPrompt";
import { initialState } from "../state/createStore";
import { useAppStore } from "../state/store";
import type { DesktopAction } from "../tools/permission";
import { DialogWindow } from "./DialogWindow";
import { routeToolRequest, type ToolResult } from "../tools/toolRouter";

vi.mock("../ai/entry", () => ({ streamChatReply: vi.fn() }));
vi.mock("../ai/memoryExtraction", () => ({ extractMemories: vi.fn() }));
vi.mock("../tools/toolRouter", () => ({ routeToolRequest: vi.fn() }));
// The editor draws on a canvas, which jsdom lacks; a stand-in hands back a fixed picture.
vi.mock("./CropEditor", async () => {
  const { createElement } = await import("react");
  return {
    CropEditor: (props: { dataUrl: string; onUse(url: string): void; onCancel(): void }) =>
      createElement("div", { "data-testid": "crop-editor", "data-source": props.dataUrl }, [
        createElement("button", { key: "use", onClick: () => props.onUse("data:image/png;base64,Q1JPUA==") }, "使用选区"),
        createElement("button", { key: "cancel", onClick: props.onCancel }, "取消"),
      ]),
  };
});

const stream = vi.mocked(streamChatReply);
const extract = vi.mocked(extractMemories);
const route = vi.mocked(routeToolRequest);

/** A reply the test feeds piece by piece; it stops with an AbortError when its signal aborts. */
function scriptedReply() {
  const steps: Array<{ piece?: string; error?: unknown; end?: boolean }> = [];
  let wake = () => {};
  const push = (step: (typeof steps)[number]) => {
    steps.push(step);
    wake();
  };
  stream.mockImplementationOnce(async function* (_text, _history, _settings, _onChunk, signal) {
    for (;;) {
      if (steps.length === 0) {
        await new Promise<void>((resolve) => {
          wake = resolve;
          signal?.addEventListener("abort", () => resolve(), { once: true });
        });
      }
      if (signal?.aborted) throw abortError();
      const step = steps.shift()!;
      if (step.error !== undefined) throw step.error;
      if (step.end) return;
      yield step.piece!;
    }
  });
  return {
    piece: (piece: string) => act(async () => push({ piece })),
    end: () => act(async () => push({ end: true })),
    fail: (error: unknown) => act(async () => push({ error })),
  };
}

/** The reply comes whole at once. */
function wholeReply(...pieces: string[]) {
  stream.mockImplementationOnce(async function* () {
    yield* pieces;
  });
}

const flush = () => act(async () => {});
const input = () => screen.getByRole("textbox") as HTMLTextAreaElement;
const status = () => screen.getByTestId("dialog-status").textContent;
const state = () => useAppStore.getState();
const contents = () => state().messages.map((m) => m.content);

async function type(text: string) {
  fireEvent.change(input(), { target: { value: text } });
}

async function send(text?: string) {
  if (text !== undefined) await type(text);
  fireEvent.keyDown(input(), { key: "Enter" });
  await flush();
}

async function show() {
  render(<DialogWindow />);
  await flush();
}

beforeEach(() => {
  localStorage.clear();
  useAppStore.setState({ ...initialState() });
  useAppStore.getState().updateSettings({ aiProvider: "ollama" });
  stream.mockReset();
  extract.mockReset().mockResolvedValue([]);
  route.mockReset().mockResolvedValue({ handled: false });
});

afterEach(() => {
  cleanup();
  setBridgeForTests(null);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("sending a message", () => {
  it("draws a long reply in its bubble, stores it and grants its growth in separate tasks, so the other windows are answered between", async () => {
    await show();
    const long = "这是一段很长的回复。".repeat(600);
    // Each is a write of the whole store: the growth is not there yet once the microtasks that
    // the reply's write queued have run.
    let expAfterStoring: number | null = null;
    const unsubscribe = useAppStore.subscribe((now) => {
      if (expAfterStoring !== null || now.messages.length < 2) return;
      expAfterStoring = -1;
      void (async () => {
        for (let i = 0; i < 100; i++) await Promise.resolve();
        expAfterStoring = state().petStats.exp;
      })();
    });
    // Read once every microtask that the drawing queued has run: the store must not have the
    // reply yet, as it is written in a task of its own.
    let storedAfterDrawing: number | null = null;
    const observer = new MutationObserver(() => {
      if (storedAfterDrawing !== null || screen.queryByTestId("streaming-bubble")?.textContent !== long) return;
      storedAfterDrawing = -1;
      void (async () => {
        for (let i = 0; i < 100; i++) await Promise.resolve();
        storedAfterDrawing = contents().length;
      })();
    });
    observer.observe(document.body, { childList: true, subtree: true, characterData: true });
    wholeReply(long);
    await send("写一篇长文");
    await waitFor(() => expect(contents()).toEqual(["写一篇长文", long]));
    await waitFor(() => expect(state().petStats.exp).toBe(10));
    observer.disconnect();
    unsubscribe();
    expect(storedAfterDrawing).toBe(1);
    expect(expAfterStoring).toBe(0);
  });

  it("streams the reply into view and stores it with growth and memories", async () => {
    useAppStore.getState().upsertMemories([{ kind: "preference", content: "喜欢简短的回答", confidence: 0.9 }]);
    await show();
    const reply = scriptedReply();
    await send("  今天做什么？ ");

    expect(input().value).toBe("");
    expect(contents()).toEqual(["今天做什么？"]);
    expect(status()).toBe("Lv.1 · 思考中…");
    expect(screen.getByTestId("typing-dots")).toBeTruthy();
    const [text, history, settings, onChunk, signal, image] = stream.mock.calls[0];
    expect(text).toBe(wrapUserInput("今天做什么？", state().memories));
    expect(history).toEqual([]);
    expect(settings).toBe(state().settings);
    expect(onChunk).toBeUndefined();
    expect(signal).toBeInstanceOf(AbortSignal);
    expect(image).toBeUndefined();

    await reply.piece("先喝");
    await waitFor(() => expect(screen.getByTestId("streaming-bubble").textContent).toBe("先喝"));
    await reply.piece("杯水。");
    await waitFor(() => expect(screen.getByTestId("streaming-bubble").textContent).toBe("先喝杯水。"));
    expect(status()).toBe("Lv.1 · 思考中…");
    await reply.end();

    expect(contents()).toEqual(["今天做什么？", "先喝杯水。"]);
    expect(state().messages[1].role).toBe("assistant");
    expect(state().isLoading).toBe(false);
    expect(status()).toBe("Lv.1 · 在线");
    expect(screen.queryByTestId("streaming-bubble")).toBeNull();
    expect(state().petStats.exp).toBe(10);
    expect(extract).toHaveBeenCalledWith("今天做什么？", "先喝杯水。", state().memories, state().settings);
  });

  it("cuts a long reply at the limit, shows and stores it up to the cut with the note, and reads no further", async () => {
    await show();
    let pulled = 0;
    stream.mockImplementationOnce(async function* () {
      for (let i = 0; i < 8; i++) {
        pulled++;
        yield "字".repeat(replyLimit / 4);
      }
    });
    await send("写一篇很长的");
    await waitFor(() => expect(state().isLoading).toBe(false));
    expect(contents()).toEqual(["写一篇很长的", "字".repeat(replyLimit) + replyCutNote]);
    expect(pulled).toBe(5);
    // A cut reply is a finished one.
    expect(state().petStats.exp).toBe(10);
  });

  it("sends the session's earlier messages as the history", async () => {
    await show();
    wholeReply("一答");
    await send("一问");
    wholeReply("二答");
    await send("二问");
    expect(stream.mock.calls[1][1].map((m) => m.content)).toEqual(["一问", "一答"]);
  });

  it("stores what the extraction found and ignores its failure", async () => {
    await show();
    extract.mockResolvedValueOnce([{ kind: "fact", content: "用户住在杭州", confidence: 0.8 }]);
    wholeReply("好的");
    await send("我住在杭州");
    await flush();
    expect(state().memories.map((m) => m.content)).toContain("用户住在杭州");

    extract.mockRejectedValueOnce(new Error("额度不足"));
    wholeReply("嗯");
    await send("再聊聊");
    await flush();
    expect(contents().at(-1)).toBe("嗯");
  });

  it("grants experience but extracts nothing for a blank reply", async () => {
    await show();
    wholeReply("  ", "\n");
    await send("你好");
    expect(contents().at(-1)).toBe("  \n");
    expect(state().petStats.exp).toBe(10);
    expect(extract).not.toHaveBeenCalled();
  });

  it.each<[string, string[], unknown, string]>([
    ["an error with a message", [], new Error("DeepSeek API Key 无效或没有权限"), "⚠️ DeepSeek API Key 无效或没有权限"],
    ["a bare text", [], "网络请求失败：连接被拒绝", "⚠️ 网络请求失败：连接被拒绝"],
    ["a break after text keeps the text shown", ["断开", "前"], new Error("failed to read response: connection reset"), "断开前\n\n⚠️ failed to read response: connection reset"],
    ["an error event after text keeps the text shown", ["前半"], new Error("Overloaded"), "前半\n\n⚠️ Overloaded"],
    ["blank text before the failure is not kept", [" "], new Error("上游超时"), "⚠️ 上游超时"],
  ])("shows a failed reply: %s", async (_name, pieces, error, stored) => {
    await show();
    const reply = scriptedReply();
    await send("你好");
    for (const piece of pieces) await reply.piece(piece);
    await reply.fail(error);
    expect(contents()).toEqual(["你好", stored]);
    expect(state().isLoading).toBe(false);
    expect(state().petStats.exp).toBe(0);
    expect(extract).not.toHaveBeenCalled();
  });

  it("stops on the stop button: the text so far is kept, no growth, no memories", async () => {
    await show();
    const reply = scriptedReply();
    await send("讲个长故事");
    await reply.piece("从前有座山");
    fireEvent.click(screen.getByTitle("停止生成"));
    await flush();
    expect(contents()).toEqual(["讲个长故事", "从前有座山\n\n（已停止）"]);
    expect(state().isLoading).toBe(false);
    expect(state().petStats.exp).toBe(0);
    expect(extract).not.toHaveBeenCalled();
  });

  it("a stop before any text stores the stopped note", async () => {
    await show();
    scriptedReply();
    await send("在吗");
    fireEvent.click(screen.getByTitle("停止生成"));
    await flush();
    expect(contents().at(-1)).toBe("已停止生成\n\n（已停止）");
  });

  it("sends nothing while a reply is produced, for an empty input, or while an input method composes", async () => {
    await show();
    await send("   ");
    fireEvent.keyDown(input(), { key: "Enter", isComposing: true });
    await type("ni hao");
    fireEvent.keyDown(input(), { key: "Enter", isComposing: true });
    fireEvent.keyDown(input(), { key: "Enter", keyCode: 229 });
    fireEvent.keyDown(input(), { key: "Enter", shiftKey: true });
    await flush();
    expect(contents()).toEqual([]);
    expect(input().value).toBe("ni hao");

    scriptedReply();
    await send("第一条");
    await send("第二条");
    expect(contents()).toEqual(["第一条"]);
    expect(input().value).toBe("第二条");
    expect(stream).toHaveBeenCalledTimes(1);
  });

  it("stores the reply in the session it was asked from", async () => {
    await show();
    const reply = scriptedReply();
    await send("在第一个会话里问");
    const asked = state().activeSessionId;
    fireEvent.click(screen.getByTitle("新会话"));
    const other = state().activeSessionId;
    expect(screen.queryByTestId("typing-dots")).toBeNull();
    await reply.piece("答案");
    // The growing text shows only where it was asked.
    expect(screen.queryByTestId("streaming-bubble")).toBeNull();
    act(() => state().switchSession(asked));
    await waitFor(() => expect(screen.getByTestId("streaming-bubble").textContent).toBe("答案"));
    act(() => state().switchSession(other));
    expect(screen.queryByTestId("streaming-bubble")).toBeNull();
    await reply.end();
    expect(state().activeSessionId).toBe(other);
    expect(state().messages).toEqual([]);
    expect(state().sessions.find((s) => s.id === asked)!.messages.map((m) => m.content)).toEqual(["在第一个会话里问", "答案"]);
  });

  it("a reply whose session was deleted meanwhile is dropped and grants nothing", async () => {
    await show();
    const reply = scriptedReply();
    await send("问完就删");
    const asked = state().activeSessionId;
    await reply.piece("没人看的回答");
    act(() => state().removeSession(asked));
    await reply.end();
    expect(state().sessions.flatMap((s) => s.messages)).toEqual([]);
    expect(state().petStats.exp).toBe(0);
    expect(extract).not.toHaveBeenCalled();
    expect(state().isLoading).toBe(false);
  });
});

describe("the local tools", () => {
  it("a handled message stores the tool record, applies its effects and asks no AI", async () => {
    await show();
    const answer = deferred<ToolResult>();
    route.mockReturnValueOnce(answer.promise);
    await send("明天下午三点提醒我开会");
    // The router is waited for without the loading flag.
    expect(status()).toBe("Lv.1 · 在线");
    expect(route.mock.calls[0][0]).toBe("明天下午三点提醒我开会");
    await act(async () =>
      answer.resolve({ handled: true, name: "todo.add", reply: "已记下：开会", exp: 4, openTab: "todo", petEvent: "收到，待办已经记好啦" }),
    );
    expect(status()).toBe("Lv.1 · 在线");
    expect(state().sessions[0].messages.map((m) => m.content)).toEqual(["明天下午三点提醒我开会", "工具执行记录：todo.add\n已记下：开会"]);
    expect(state().agentActionLogs[0]).toMatchObject({ toolName: "todo.add", status: "已处理", summary: "已记下：开会", source: "dialog" });
    expect(state().petStats.exp).toBe(4);
    expect(state().petEvent?.message).toBe("收到，待办已经记好啦");
    expect(screen.getByRole("tab", { name: /待办/ }).getAttribute("aria-selected")).toBe("true");
    expect(stream).not.toHaveBeenCalled();
  });

  it("a router failure becomes a warning and leaves nothing loading", async () => {
    await show();
    route.mockRejectedValueOnce(new Error("路由异常"));
    await send("打开设置");
    expect(contents()).toEqual(["打开设置", "⚠️ 路由异常"]);
    expect(state().isLoading).toBe(false);
    expect(stream).not.toHaveBeenCalled();
  });

  const action: DesktopAction = { capability: "mouse.control", risk: "medium", title: "移动鼠标", description: "把鼠标移到 (10, 20)。" };

  it("asks before a desktop action; a second question answers the first one no", async () => {
    await show();
    const answers: boolean[] = [];
    route.mockImplementation(async (_text, context) => {
      answers.push(await context.confirmDesktopAction!("问题", action));
      return { handled: true, name: "desktop.mouse", reply: "好" };
    });
    await send("把鼠标移到 10,20");
    expect(screen.getByTestId("confirm-action-modal").textContent).toContain("移动鼠标");
    await send("再移一次");
    expect(answers).toEqual([false]);
    expect(screen.getAllByTestId("confirm-action-modal")).toHaveLength(1);
    fireEvent.click(screen.getByText("允许本次"));
    await flush();
    expect(answers).toEqual([false, true]);
    expect(screen.queryByTestId("confirm-action-modal")).toBeNull();
  });

  it("a question still open when the window goes away is answered no", async () => {
    const view = render(<DialogWindow />);
    await flush();
    const answered = deferred<boolean>();
    route.mockImplementationOnce(async (_text, context) => {
      answered.resolve(await context.confirmDesktopAction!("问题", action));
      return { handled: true, reply: "" };
    });
    await send("点一下");
    view.unmount();
    expect(await answered.promise).toBe(false);
  });
});

describe("regenerating a reply", () => {
  async function conversation() {
    await show();
    wholeReply("一答");
    await send("一问");
    wholeReply("二答");
    await send("二问");
  }

  it("asks the user message again and adds the reply at the end", async () => {
    await conversation();
    const first = state().messages[1];
    const reply = scriptedReply();
    fireEvent.click(screen.getAllByTitle("重新生成这条回复")[0]);
    await flush();
    expect(contents()).toEqual(["一问", "二问", "二答"]);
    const [text, history, , , , image] = stream.mock.calls[2];
    expect(text).toBe(wrapUserInput("一问", []));
    expect(history).toEqual([]);
    expect(image).toBeUndefined();
    await reply.piece("新一答");
    await reply.end();
    expect(contents()).toEqual(["一问", "二问", "二答", "新一答"]);
    expect(state().messages.some((m) => m.id === first.id)).toBe(false);
    expect(state().petStats.exp).toBe(26);
  });

  it("a stopped regeneration grants nothing", async () => {
    await conversation();
    scriptedReply();
    fireEvent.click(screen.getAllByTitle("重新生成这条回复")[1]);
    await flush();
    fireEvent.click(screen.getByTitle("停止生成"));
    await flush();
    expect(contents().at(-1)).toBe("已停止生成\n\n（已停止）");
    expect(state().petStats.exp).toBe(20);
  });

  it("is ignored for an assistant message with no user message before it", async () => {
    useAppStore.getState().addMessage({ role: "assistant", content: "欢迎" });
    await show();
    fireEvent.click(screen.getByTitle("重新生成这条回复"));
    await flush();
    expect(contents()).toEqual(["欢迎"]);
    expect(stream).not.toHaveBeenCalled();
  });
});

/** Chooses a file and waits until the composer shows it (files are read asynchronously). */
async function chooseFile(file: File) {
  fireEvent.change(screen.getByTestId("file-input"), { target: { files: [file] } });
  await screen.findByTestId(file.type.startsWith("image/") ? "image-card" : "file-card");
}

describe("attachments", () => {
  const png = () => new File([new Uint8Array([137, 80, 78, 71])], "a.png", { type: "image/png" });

  it("an image alone sends the image request with the picture, past the tools", async () => {
    await show();
    await chooseFile(png());
    expect(screen.getByTestId("image-card")).toBeTruthy();
    wholeReply("是一张图");
    await send();
    const stored = state().messages[0];
    expect(stored.content).toBe("请帮我分析这张图片的内容");
    expect(stored.attachments).toEqual([
      { id: expect.any(String), type: "image", name: "截图", dataUrl: "data:image/png;base64,iVBORw==", mimeType: "image/png" },
    ]);
    expect(stream.mock.calls[0][5]).toEqual({ dataUrl: "data:image/png;base64,iVBORw==", mimeType: "image/png", base64: "iVBORw==" });
    expect(route).not.toHaveBeenCalled();
    expect(screen.queryByTestId("image-card")).toBeNull();
  });

  it.each([
    [122_880, "x".repeat(122_880)],
    [122_881, "文件过大，当前仅支持读取 120KB 以内的文本文件。"],
  ])("a text file of %d bytes alone", async (size, content) => {
    await show();
    await chooseFile(new File(["x".repeat(size)], "data.txt", { type: "text/plain" }));
    wholeReply("读完了");
    await send();
    expect(state().messages[0].content).toBe("请阅读附件内容\n\n[已附加文件：data.txt]");
    expect(stream.mock.calls[0][0]).toBe(wrapUserInput(`请阅读附件内容\n\n[附加文件：data.txt]\n${content}`, []));
    expect(route).not.toHaveBeenCalled();
  });

  it("opens the picker with the chosen accept list on the next turn", async () => {
    await show();
    const picked = vi.spyOn(HTMLInputElement.prototype, "click").mockImplementation(function (this: HTMLInputElement) {
      expect(this.accept).toBe("image/*");
    });
    fireEvent.click(screen.getByTitle("添加内容"));
    fireEvent.click(screen.getByText("上传图片"));
    expect(screen.queryByRole("menu")).toBeNull();
    expect(picked).not.toHaveBeenCalled();
    await act(() => new Promise((resolve) => setTimeout(resolve, 5)));
    expect(picked).toHaveBeenCalledTimes(1);
  });

  it("closes the attach menu on a click elsewhere in the window", async () => {
    await show();
    fireEvent.click(screen.getByTitle("添加内容"));
    expect(screen.getByRole("menu")).toBeTruthy();
    fireEvent.click(screen.getByTestId("message-list"));
    expect(screen.queryByRole("menu")).toBeNull();
  });
});

describe("screenshots", () => {
  const capture = { dataUrl: "data:image/png;base64,U0NSRUVO", ok: true };

  it("switches to the chat at once, opens the editor 200 ms later and puts the crop into the composer", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const shell = fakeShell();
    await show();
    fireEvent.click(screen.getByRole("tab", { name: /养成/ }));
    await shell.emit("screenshot-trigger", capture);
    expect(screen.getByRole("tab", { name: /对话/ }).getAttribute("aria-selected")).toBe("true");
    await act(async () => vi.advanceTimersByTime(199));
    expect(screen.queryByTestId("crop-editor")).toBeNull();
    await act(async () => vi.advanceTimersByTime(1));
    expect(screen.getByTestId("crop-editor").dataset.source).toBe(capture.dataUrl);
    fireEvent.click(screen.getByText("使用选区"));
    expect(screen.queryByTestId("crop-editor")).toBeNull();
    expect(input().value).toBe("请帮我分析这张截图的内容");
    expect(screen.getByTestId("image-card")).toBeTruthy();
    expect(document.activeElement).toBe(input());
  });

  it("a failed capture drops the pending image and reports in the input", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const shell = fakeShell();
    await show();
    await shell.emit("screenshot-trigger", capture);
    await act(async () => vi.advanceTimersByTime(200));
    fireEvent.click(screen.getByText("使用选区"));
    await shell.emit("screenshot-trigger", { error: "无法读取屏幕", ok: false });
    await act(async () => vi.advanceTimersByTime(200));
    expect(screen.queryByTestId("image-card")).toBeNull();
    expect(input().value).toBe("[截图失败] 无法读取屏幕");
  });

  it("the screenshot tool's request comes back with the crop", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const shell = fakeShell();
    await show();
    route.mockResolvedValueOnce({ handled: true, name: "screenshot.capture", audit: "已执行", reply: "已启动截图" });
    await send("截图帮我看看这个报错");
    expect(contents().at(-1)).toContain("截图已打开。");
    await shell.emit("screenshot-trigger", capture);
    await act(async () => vi.advanceTimersByTime(200));
    fireEvent.click(screen.getByText("使用选区"));
    expect(input().value).toBe("截图帮我看看这个报错");
  });

  it("the attach menu's capture reports a failed call in the input", async () => {
    const shell = fakeShell({
      trigger_screenshot: () => Promise.reject("截图编码失败: 内存不足"),
    });
    await show();
    fireEvent.click(screen.getByTitle("添加内容"));
    fireEvent.click(screen.getByText("截图分析"));
    await flush();
    expect(shell.invoke).toHaveBeenCalledWith("trigger_screenshot", {});
    expect(input().value).toBe("[截图失败] 截图编码失败: 内存不足");
  });
});

describe("native events", () => {
  it("takes a handed-over text into the input once, even when it arrives twice", async () => {
    const shell = fakeShell();
    await show();
    await type("旧的输入");
    await shell.emit("dialog-draft", { text: "帮我翻译这句话", source: "speech" });
    await flush();
    useAppStore.getState().setPendingDialogDraft("帮我翻译这句话");
    await flush();
    expect(input().value).toBe("帮我翻译这句话");
    expect(state().pendingDialogDraft).toBeUndefined();
  });

  it("leaves a blank handed-over text in the store", async () => {
    useAppStore.getState().setPendingDialogDraft("   ");
    await show();
    expect(input().value).toBe("");
    expect(state().pendingDialogDraft?.text).toBe("   ");
  });

  it.each([
    ["todo-add", "番茄", "待办"],
    ["todo", "番茄", "待办"],
    ["chat", "番茄", "对话"],
    ["weather", "番茄", "番茄"],
    [42, "番茄", "番茄"],
  ])("open-tab %j while on %s shows %s", async (payload, from, to) => {
    const shell = fakeShell();
    await show();
    fireEvent.click(screen.getByRole("tab", { name: new RegExp(from) }));
    await shell.emit("open-tab", payload);
    expect(screen.getByRole("tab", { name: new RegExp(to) }).getAttribute("aria-selected")).toBe("true");
  });

  it("listens only inside the program and stops listening on unmount", async () => {
    const shell = fakeShell();
    const view = render(<DialogWindow />);
    await flush();
    expect(["open-tab", "screenshot-trigger", "dialog-draft"].map(shell.listeners)).toEqual([1, 1, 1]);
    view.unmount();
    expect(["open-tab", "screenshot-trigger", "dialog-draft"].map(shell.listeners)).toEqual([0, 0, 0]);
  });
});

describe("window and session actions", () => {
  it("falls back when the close and settings commands fail", async () => {
    const close = vi.spyOn(window, "close").mockImplementation(() => {});
    fakeShell({
      close_dialog_window: () => Promise.reject("no window"),
      open_settings: () => Promise.reject("no window"),
    });
    await show();
    fireEvent.click(screen.getByTitle("关闭"));
    fireEvent.click(screen.getByTitle("设置"));
    await flush();
    expect(close).toHaveBeenCalledTimes(1);
    expect(window.location.hash).toBe("#/settings");
    window.location.hash = "";
  });

  it("drags the window from the header, not from its buttons", async () => {
    const shell = fakeShell();
    await show();
    fireEvent.mouseDown(screen.getByText("Nibbo"), { button: 0 });
    fireEvent.mouseDown(screen.getByText("Nibbo"), { button: 2 });
    fireEvent.mouseDown(screen.getByTitle("设置"), { button: 0 });
    expect(shell.invoke.mock.calls.filter(([name]) => name === "window.start_dragging")).toHaveLength(1);
  });

  it("clears and removes only after the user agrees in the shell's box, which keeps the page running", async () => {
    const pageConfirm = vi.spyOn(window, "confirm");
    const shell = fakeShell();
    await show();
    wholeReply("答");
    await send("问");
    shell.ask.mockResolvedValueOnce(false);
    fireEvent.click(screen.getByTitle("清空当前会话"));
    await flush();
    expect(contents()).toEqual(["问", "答"]);

    const answer = deferred<boolean>();
    shell.ask.mockReturnValueOnce(answer.promise);
    fireEvent.click(screen.getByTitle("清空当前会话"));
    await flush();
    expect(contents()).toEqual(["问", "答"]);
    answer.resolve(true);
    await flush();
    expect(contents()).toEqual([]);

    const before = state().activeSessionId;
    shell.ask.mockResolvedValueOnce(true);
    fireEvent.click(screen.getByTitle("删除当前会话"));
    await flush();
    expect(state().sessions.some((s) => s.id === before)).toBe(false);
    expect(shell.ask.mock.calls).toEqual([
      ["confirm", "清空当前会话的聊天记录？"],
      ["confirm", "清空当前会话的聊天记录？"],
      ["confirm", "删除当前会话？"],
    ]);
    expect(pageConfirm).not.toHaveBeenCalled();
  });

  it("does not clear a reply that began while the question was open", async () => {
    const shell = fakeShell();
    await show();
    wholeReply("答");
    await send("问");
    const answer = deferred<boolean>();
    shell.ask.mockReturnValueOnce(answer.promise);
    fireEvent.click(screen.getByTitle("清空当前会话"));
    await flush();
    act(() => useAppStore.setState({ isLoading: true }));
    answer.resolve(true);
    await flush();
    expect(contents()).toEqual(["问", "答"]);
    act(() => useAppStore.setState({ isLoading: false }));
  });

  it("copies through the clipboard, or the copy command where it is missing", async () => {
    const exec = vi.fn(() => true);
    Object.assign(document, { execCommand: exec });
    await show();
    wholeReply("复制我");
    await send("问");
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    fireEvent.click(screen.getAllByTitle("复制消息")[1]);
    await flush();
    expect(writeText).toHaveBeenCalledWith("复制我");
    Object.defineProperty(navigator, "clipboard", { value: undefined, configurable: true });
    fireEvent.click(screen.getAllByTitle("复制消息")[1]);
    await flush();
    expect(exec).toHaveBeenCalledWith("copy");
    expect(document.querySelector("textarea[readonly]")).toBeNull();
  });

  it("asks for an API key in the placeholder when the provider needs one", async () => {
    useAppStore.getState().updateSettings({ aiProvider: "deepseek", apiKey: "" });
    await show();
    expect(input().placeholder).toBe("⚠️ 请先在设置中完成当前 AI 配置的 API Key");
    act(() => useAppStore.getState().updateSettings({ apiKey: "sk-test" }));
    expect(input().placeholder).toBe("和当前 AI 助手对话…（Enter 发送，Shift+Enter 换行）");
  });

  it("offers the pomodoro's settings when it is off", async () => {
    const shell = fakeShell();
    useAppStore.getState().updateSettings({ enablePomodoro: false });
    await show();
    fireEvent.click(screen.getByRole("tab", { name: /番茄/ }));
    expect(screen.getByText("番茄钟功能未开启")).toBeTruthy();
    fireEvent.click(screen.getByText("去设置开启"));
    expect(shell.invoke).toHaveBeenCalledWith("open_settings", {});
  });
});
