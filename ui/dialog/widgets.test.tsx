// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { setBridgeForTests } from "../app/bridge";
import { makePetStats } from "../state/factories";
import type { ChatMessage } from "../state/types";
import type { DesktopAction } from "../tools/permission";
import { ChatComposer, type ChatComposerProps } from "./ChatComposer";
import { ConfirmActionModal } from "./ConfirmActionModal";
import { ContextMeter } from "./ContextMeter";
import { DialogHeader } from "./DialogHeader";
import { DialogTabBar } from "./DialogTabBar";
import { MessageList, type MessageListProps } from "./MessageList";
import { fixedText } from "./liveText";
import { VoiceInputButton } from "./VoiceInputButton";

const color = "#534AB7";

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  setBridgeForTests(null);
});

function header(mood: number, isLoading = false) {
  const props = { onStartDrag: vi.fn(), onOpenSettings: vi.fn(), onClose: vi.fn() };
  render(<DialogHeader color={color} mood={mood} level={4} isLoading={isLoading} {...props} />);
  return props;
}

describe("DialogHeader", () => {
  it.each([
    [71, "😄"],
    [70, "😊"],
    [41, "😊"],
    [40, "😴"],
  ])("mood %d shows %s", (mood, emoji) => {
    header(mood);
    expect(screen.getByTestId("dialog-header").textContent).toContain(emoji);
  });

  it.each([
    [false, "Lv.4 · 在线"],
    [true, "Lv.4 · 思考中…"],
  ])("loading %s reads %j", (loading, status) => {
    header(80, loading);
    expect(screen.getByTestId("dialog-status").textContent).toBe(status);
  });

  it("drags from the header but not from its buttons", () => {
    const { onStartDrag, onClose, onOpenSettings } = header(80);
    fireEvent.mouseDown(screen.getByText("Nibbo"));
    expect(onStartDrag).toHaveBeenCalledTimes(1);
    fireEvent.mouseDown(screen.getByTitle("关闭"));
    fireEvent.click(screen.getByTitle("关闭"));
    fireEvent.click(screen.getByTitle("设置"));
    expect(onStartDrag).toHaveBeenCalledTimes(1);
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(onOpenSettings).toHaveBeenCalledTimes(1);
  });
});

describe("DialogTabBar", () => {
  it.each([
    [0, null],
    [3, "3"],
  ])("with %d open to-dos the badge reads %j", (count, badge) => {
    render(<DialogTabBar activeTab="chat" activeTodos={count} color={color} onTabChange={() => {}} />);
    expect(screen.queryByTestId("todo-badge")?.textContent ?? null).toBe(badge);
  });

  it("lists the five tabs in order and reports a click", () => {
    const onTabChange = vi.fn();
    render(<DialogTabBar activeTab="status" activeTodos={0} color={color} onTabChange={onTabChange} />);
    const tabs = screen.getAllByRole("tab");
    expect(tabs.map((t) => t.textContent)).toEqual(["💬对话", "🌤天气", "✅待办", "🐾养成", "🍅番茄"]);
    expect(tabs.map((t) => t.getAttribute("aria-selected"))).toEqual(["false", "false", "false", "true", "false"]);
    fireEvent.click(tabs[4]);
    expect(onTabChange).toHaveBeenCalledWith("pomodoro");
  });
});

describe("ContextMeter", () => {
  it("is full when the messages cost more than the budget", () => {
    // Each message costs 8 + 1 for "user" + its text; 10 messages of 491 make 5,000.
    const messages = Array.from({ length: 10 }, (_, i) => ({
      id: String(i),
      role: "user" as const,
      content: "a".repeat(491 * 4),
      timestamp: 0,
    }));
    render(<ContextMeter messages={messages} settings={{ contextTokenBudget: 4000 }} color={color} />);
    const meter = screen.getByTestId("context-meter");
    expect(meter.textContent).toBe("上下文 5,000 / 4,000 tokens");
    expect(screen.getByRole("meter").getAttribute("aria-valuenow")).toBe("100");
    expect((screen.getByRole("meter").firstElementChild as HTMLElement).style.width).toBe("100%");
  });
});

function list(messages: ChatMessage[], extra: Partial<MessageListProps> = {}) {
  const props: MessageListProps = {
    messages,
    streaming: fixedText(""),
    replying: false,
    isLoading: false,
    color,
    petStats: { ...makePetStats(), mood: 70 },
    onCopyMessage: vi.fn(),
    onResendMessage: vi.fn(),
    ...extra,
  };
  render(<MessageList {...props} />);
  return props;
}

const message = (id: string, role: "user" | "assistant", content: string, extra: Partial<ChatMessage> = {}): ChatMessage => ({
  id,
  role,
  content,
  timestamp: new Date(2026, 0, 5, 9, 7).getTime(),
  ...extra,
});

describe("MessageList", () => {
  it("greets with 😊 at mood 70 when empty", () => {
    list([]);
    expect(screen.getByTestId("message-list").textContent).toContain("😊你好！我是Nibbo");
  });

  it("keeps line breaks, shows the time and offers copy and regenerate", () => {
    const props = list([message("u", "user", "第一行\n第二行"), message("a", "assistant", "回答")]);
    const bubble = screen.getAllByTestId("message-bubble")[0];
    expect(bubble.textContent).toBe("第一行\n第二行");
    expect(getComputedStyle(bubble).whiteSpace).toBe("pre-wrap");
    expect(screen.getAllByText("09:07")).toHaveLength(2);
    expect(screen.getAllByTitle("重新生成这条回复")).toHaveLength(1);
    fireEvent.click(screen.getAllByTitle("复制消息")[0]);
    fireEvent.click(screen.getByTitle("重新生成这条回复"));
    expect(props.onCopyMessage).toHaveBeenCalledWith("第一行\n第二行");
    expect(props.onResendMessage).toHaveBeenCalledWith("a");
  });

  it("draws a long message in blocks that hold its whole text, breaking only after line breaks", () => {
    const content = Array.from({ length: 2000 }, (_, i) => `第 ${i} 行`).join("\n");
    list([message("a", "assistant", content)]);
    const bubble = screen.getByTestId("message-bubble");
    expect(bubble.textContent).toBe(content);
    const blocks = [...bubble.children].map((block) => block.textContent ?? "");
    expect(blocks.length).toBeGreaterThan(1);
    expect(blocks.slice(0, -1).every((block) => block.endsWith("\n"))).toBe(true);
  });

  it.each([
    ["", true, true, "typing-dots", true],
    ["正在", true, true, "streaming-bubble", true],
    ["", false, false, null, false],
    // The reply goes to another session: nothing of it here, but no second request either.
    ["", true, false, null, true],
  ])("streaming %j, loading %s, replying here %s shows %s", (streaming, isLoading, replying, shown, disabled) => {
    list([message("a", "assistant", "旧回答")], { streaming: fixedText(streaming), isLoading, replying });
    expect(screen.queryByTestId("typing-dots") !== null).toBe(shown === "typing-dots");
    expect(screen.queryByTestId("streaming-bubble")?.textContent ?? null).toBe(shown === "streaming-bubble" ? streaming : null);
    expect((screen.getByTitle("重新生成这条回复") as HTMLButtonElement).disabled).toBe(disabled);
  });

  const withImage = message("u", "user", "看图", {
    attachments: [{ id: "i", type: "image", name: "截图", dataUrl: "data:image/png;base64,AAAA", mimeType: "image/png" }],
  });

  it("opens an image in the preview window inside the program", async () => {
    const invoke = vi.fn(async () => null);
    setBridgeForTests({ invoke, listen: async () => () => {} });
    list([withImage]);
    fireEvent.click(screen.getByTitle("查看图片"));
    await act(async () => {});
    expect(invoke).toHaveBeenCalledWith("open_image_preview", { dataUrl: "data:image/png;base64,AAAA", name: "截图" });
    expect(screen.queryByTestId("inline-image-viewer")).toBeNull();
  });

  it("falls back to the in-page viewer when the preview window fails", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    setBridgeForTests({ invoke: async () => Promise.reject("窗口不存在"), listen: async () => () => {} });
    list([withImage]);
    fireEvent.click(screen.getByTitle("查看图片"));
    await act(async () => {});
    expect(logged).toHaveBeenCalledWith("open_image_preview failed:", "窗口不存在");
    expect(screen.getByTestId("inline-image-viewer")).toBeTruthy();
  });

  it("zooms the in-page viewer between 0.5 and 5 by buttons and wheel", () => {
    list([withImage]);
    fireEvent.click(screen.getByTitle("查看图片"));
    const viewer = screen.getByTestId("inline-image-viewer");
    const zoomText = () => screen.getByTitle("还原").textContent;
    for (let i = 0; i < 30; i++) fireEvent.click(screen.getByTitle("放大"));
    expect(zoomText()).toBe("500%");
    for (let i = 0; i < 30; i++) fireEvent.wheel(viewer, { deltaY: 100 });
    expect(zoomText()).toBe("50%");
    for (let i = 0; i < 30; i++) fireEvent.wheel(viewer, { deltaY: -100 });
    expect(zoomText()).toBe("500%");
    for (let i = 0; i < 30; i++) fireEvent.click(screen.getByTitle("缩小"));
    expect(zoomText()).toBe("50%");
    fireEvent.click(screen.getByTitle("还原"));
    expect(zoomText()).toBe("100%");
    // A click on the picture keeps the viewer; one beside it closes it.
    fireEvent.click(screen.getByAltText("图片预览"));
    expect(screen.getByTestId("inline-image-viewer")).toBeTruthy();
    fireEvent.click(viewer);
    expect(screen.queryByTestId("inline-image-viewer")).toBeNull();
  });
});

/** A speech recognition that the test drives by hand. */
function fakeRecognition(options: { startThrows?: boolean } = {}) {
  const made: any[] = [];
  class Recognition {
    lang = "";
    continuous = true;
    interimResults = false;
    onresult: any = null;
    onerror: any = null;
    onend: any = null;
    constructor() {
      made.push(this);
    }
    start() {
      if (options.startThrows) throw new Error("busy");
    }
    stop() {
      this.onend?.();
    }
  }
  vi.stubGlobal("webkitSpeechRecognition", Recognition);
  return made;
}

function voice(disabled = false) {
  const props = { onTranscript: vi.fn(), onUnavailable: vi.fn() };
  render(<VoiceInputButton color={color} disabled={disabled} {...props} />);
  return props;
}

describe("VoiceInputButton", () => {
  it("reports the missing engine", () => {
    const { onUnavailable } = voice();
    const button = screen.getByTitle("当前环境不支持语音输入");
    fireEvent.click(button);
    expect(onUnavailable).toHaveBeenCalledWith("当前环境不支持语音输入");
  });

  it("dictates in Chinese and hands over the last non-blank transcript at the end", () => {
    const made = fakeRecognition();
    const { onTranscript } = voice();
    fireEvent.click(screen.getByTitle("语音输入"));
    const r = made[0];
    expect([r.lang, r.continuous, r.interimResults]).toEqual(["zh-CN", false, true]);
    expect(screen.getByTitle("停止语音输入").textContent).toBe("●");
    const results = [[{ transcript: "明天" }], [{ transcript: "下午三点 " }]];
    act(() => r.onresult({ resultIndex: 0, results }));
    act(() => r.onresult({ resultIndex: 1, results: [[{ transcript: "x" }], [{ transcript: "  " }]] }));
    act(() => r.onend());
    expect(onTranscript).toHaveBeenCalledWith("明天下午三点");
    expect(screen.getByTitle("语音输入").textContent).toBe("🎙");
  });

  it.each([
    ["an error", {}, (r: any) => act(() => r.onerror({ error: "not-allowed" })), "语音输入失败，请检查麦克风权限"],
    ["a failed start", { startThrows: true }, () => {}, "语音输入启动失败"],
  ])("%s is reported", (_name, options, fail, text) => {
    const made = fakeRecognition(options);
    const { onUnavailable } = voice();
    fireEvent.click(screen.getByTitle("语音输入"));
    fail(made[0]);
    expect(onUnavailable).toHaveBeenCalledWith(text);
    expect(screen.getByTitle("语音输入")).toBeTruthy();
  });

  it("does nothing while disabled", () => {
    const made = fakeRecognition();
    voice(true);
    fireEvent.click(screen.getByTitle("语音输入"));
    expect(made).toHaveLength(0);
  });
});

describe("ConfirmActionModal", () => {
  const action: DesktopAction = {
    capability: "mouse.control",
    risk: "high",
    title: "单击鼠标左键",
    description: "在当前鼠标位置单击一次。",
    details: ["可能会点到其他窗口。"],
  };

  it("shows the action with its capability and risk, and answers only through its buttons", () => {
    const onAllow = vi.fn();
    const onDeny = vi.fn();
    render(<ConfirmActionModal action={action} color={color} onAllow={onAllow} onDeny={onDeny} />);
    const modal = screen.getByTestId("confirm-action-modal");
    expect(modal.textContent).toContain("确认桌面操作");
    expect(modal.textContent).toContain("能力：鼠标控制");
    expect(modal.textContent).toContain("风险：高风险");
    expect(modal.textContent).toContain("可能会点到其他窗口。");
    expect(screen.getByTestId("risk-badge").textContent).toBe("高风险");
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.click(modal);
    expect(onAllow).not.toHaveBeenCalled();
    expect(onDeny).not.toHaveBeenCalled();
    fireEvent.click(screen.getByText("允许本次"));
    fireEvent.click(screen.getByText("取消"));
    expect(onAllow).toHaveBeenCalledTimes(1);
    expect(onDeny).toHaveBeenCalledTimes(1);
  });
});

function composer(extra: Partial<ChatComposerProps> = {}) {
  const props: ChatComposerProps = {
    color,
    input: "",
    fileAccept: "image/*",
    placeholder: "p",
    screenshot: null,
    fileAttachment: null,
    attachMenuOpen: false,
    isLoading: false,
    canSend: false,
    onInputChange: vi.fn(),
    onKeyDown: vi.fn(),
    onRemoveScreenshot: vi.fn(),
    onRemoveFile: vi.fn(),
    onFileSelected: vi.fn(),
    onPasteImage: vi.fn(),
    onToggleAttachMenu: vi.fn(),
    onTriggerScreenshot: vi.fn(),
    onPickAttachment: vi.fn(),
    onSend: vi.fn(),
    onStop: vi.fn(),
    ...extra,
  };
  render(<ChatComposer {...props} />);
  return props;
}

describe("ChatComposer", () => {
  it.each([
    [false, false, "发送", true],
    [true, false, "发送", false],
    [false, true, "停止生成", false],
  ])("canSend %s, loading %s: the button is %s, disabled %s", (canSend, isLoading, title, disabled) => {
    const props = composer({ canSend, isLoading });
    const button = screen.getByTitle(title) as HTMLButtonElement;
    expect(button.disabled).toBe(disabled);
    fireEvent.click(button);
    expect(props.onSend).toHaveBeenCalledTimes(!disabled && !isLoading ? 1 : 0);
    expect(props.onStop).toHaveBeenCalledTimes(isLoading ? 1 : 0);
  });

  it("takes a pasted image and leaves a text paste alone", () => {
    const props = composer();
    const input = screen.getByRole("textbox");
    const image = new File(["x"], "p.png", { type: "image/png" });
    const item = (kind: string, type: string, file: File | null) => ({ kind, type, getAsFile: () => file });
    fireEvent.paste(input, { clipboardData: { items: [item("string", "text/plain", null), item("file", "image/png", image)] } });
    expect(props.onPasteImage).toHaveBeenCalledWith(image);
    fireEvent.paste(input, { clipboardData: { items: [item("string", "text/plain", null)] } });
    expect(props.onPasteImage).toHaveBeenCalledTimes(1);
  });

  it("shows the attachments with their texts", () => {
    composer({
      screenshot: { dataUrl: "data:image/png;base64,AAAA", mimeType: "image/png", base64: "AAAA" },
      fileAttachment: { name: "日志.log", size: 2048, content: "" },
    });
    expect(screen.getByTestId("image-card").textContent).toBe("图片附件将随下一条消息发送✕");
    expect(screen.getByTestId("file-card").textContent).toBe("📎日志.log2.0 KB · 文本附件✕");
  });

  it("offers the attach menu's four entries, the last one disabled", () => {
    const props = composer({ attachMenuOpen: true });
    const items = screen.getAllByRole("menuitem") as HTMLButtonElement[];
    expect(items.map((i) => i.textContent)).toEqual(["📸截图分析", "🖼️上传图片", "📎上传文件", "🖥️视觉桌面助手待开发"]);
    expect(items[3].disabled).toBe(true);
    fireEvent.click(items[1]);
    fireEvent.click(items[2]);
    expect(vi.mocked(props.onPickAttachment).mock.calls).toEqual([["image/*"], [".txt,.md,.json,.csv,.log,.xml,.html,.css,.js,.ts,.tsx,.jsx"]]);
  });

  it("appends the voice button's unavailability note on a new line", () => {
    const props = composer({ input: "你好" });
    fireEvent.click(screen.getByTitle("当前环境不支持语音输入"));
    expect(props.onInputChange).toHaveBeenCalledWith("你好\n当前环境不支持语音输入");
  });
});
