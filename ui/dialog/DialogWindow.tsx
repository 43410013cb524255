// The dialog window: the conversation with the assistant and its four companion tabs.
import { type KeyboardEvent, type MouseEvent, useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { askToConfirm, invoke, isInApp } from "../app/bridge";
import { textFontFamily } from "../app/textFont";
import { providerOf } from "../ai/providers";
import { useAppStore } from "../state/store";
import type { AppStore, DesktopControlMode } from "../state/types";
import { errorMessage, uniqueTrimmed } from "./attachments";
import { ChatComposer } from "./ChatComposer";
import { failedReply, outgoingTurn, regenerationOf } from "./chatFlow";
import { ConfirmActionModal } from "./ConfirmActionModal";
import { ContextMeter } from "./ContextMeter";
import { copyMessageText } from "./copyText";
import { CropEditor } from "./CropEditor";
import { DialogHeader } from "./DialogHeader";
import { dialogStyleSheet } from "./dialogStyles";
import { DialogTabBar } from "./DialogTabBar";
import type { DialogTab } from "./dialogTabs";
import { MessageList } from "./MessageList";
import { fixedText } from "./liveText";
import { SessionToolbar } from "./SessionToolbar";
import { TabBody } from "./TabBody";
import { toolRecord } from "./toolRecord";
import { toolContextOf } from "../tools/toolContext";
import { routeToolRequest, type ToolResult } from "../tools/toolRouter";
import { useAttachments, type ScreenshotResult } from "./useAttachments";
import { useDesktopConfirmation } from "./useDesktopConfirmation";
import { useReply } from "./useReply";
import { useShellEvents } from "./useShellEvents";

const keyPlaceholder = "⚠️ 请先在设置中完成当前 AI 配置的 API Key";
const chatPlaceholder = "和当前 AI 助手对话…（Enter 发送，Shift+Enter 换行）";
const draftFocusDelayMs = 80;
const stickDistancePx = 80;

/** The session a message belongs to: the active one, else the first, else none. */
export function currentSessionId(state: Pick<AppStore, "activeSessionId" | "sessions">): string {
  if (state.sessions.some((s) => s.id === state.activeSessionId)) return state.activeSessionId;
  return state.sessions[0]?.id ?? "";
}

function storeAssistant(sessionId: string, content: string): void {
  useAppStore.getState().addMessage({ role: "assistant", content }, sessionId);
}

const noText = fixedText("");

export function DialogWindow() {
  const messages = useAppStore((s) => s.messages);
  const sessions = useAppStore((s) => s.sessions);
  const activeSessionId = useAppStore((s) => s.activeSessionId);
  const isLoading = useAppStore((s) => s.isLoading);
  const settings = useAppStore((s) => s.settings);
  const petStats = useAppStore((s) => s.petStats);
  const openTodos = useAppStore((s) => s.todos.filter((t) => !t.done).length);
  const draft = useAppStore((s) => s.pendingDialogDraft);

  const [activeTab, setActiveTab] = useState<DialogTab>("chat");
  const [input, setInput] = useState("");
  const inputRef = useRef<HTMLTextAreaElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const bottomRef = useRef<HTMLDivElement>(null);
  const stickToBottom = useRef(true);
  const listScrollTop = useRef(0);

  const focusInput = useCallback(() => inputRef.current?.focus(), []);
  const openChatTab = useCallback(() => setActiveTab("chat"), []);
  const attach = useAttachments({ setInput, focusInput, openChatTab });
  const { streaming, produceReply, stopGeneration } = useReply();
  const { confirmation, askDesktopConfirmation, answerConfirmation } = useDesktopConfirmation();
  const color = settings.themeColor;

  const applyToolResult = (result: ToolResult, prompt: string, sessionId: string) => {
    const record = toolRecord(result, "dialog");
    const store = useAppStore.getState();
    if (record.remembersPrompt) attach.rememberPrompt(prompt);
    if (record.log) store.addAgentActionLog(record.log);
    storeAssistant(sessionId, record.content);
    if (result.openTab) setActiveTab(result.openTab);
    if (result.petEvent) store.pushPetEvent(result.petEvent);
    if (result.exp) store.gainExp(result.exp);
  };

  const sendMessage = async () => {
    const store = useAppStore.getState();
    if (store.isLoading) return;
    const { image, file } = { image: attach.screenshot, file: attach.fileAttachment };
    const turn = outgoingTurn(input.trim(), image, file);
    if (!turn) return;
    setInput("");
    attach.takeAttachments();
    const history = store.messages;
    store.addMessage(turn.message);
    const sessionId = currentSessionId(useAppStore.getState());

    if (!image && !file) {
      const s = useAppStore.getState();
      const context = toolContextOf(s, askDesktopConfirmation);
      let result: ToolResult;
      try {
        result = await routeToolRequest(turn.prompt, context);
      } catch (error) {
        storeAssistant(sessionId, failedReply(error));
        return;
      }
      if (result.handled) {
        applyToolResult(result, turn.prompt, sessionId);
        return;
      }
    }
    await produceReply({ text: turn.prompt, history, image: image ?? undefined, exp: 10, sessionId });
  };

  const regenerateReply = (messageId: string) => {
    const store = useAppStore.getState();
    if (store.isLoading) return;
    const again = regenerationOf(store.messages, messageId);
    if (!again) return;
    const sessionId = currentSessionId(store);
    store.removeMessage(messageId);
    void produceReply({ text: again.text, history: again.history, exp: 6, sessionId }).catch(logFlowError);
  };

  const send = () => void sendMessage().catch(logFlowError);

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    // While an input method composes (pinyin), Enter picks a candidate; it never sends.
    if (event.nativeEvent.isComposing || event.keyCode === 229) return;
    if (event.key === "Enter" && !event.shiftKey) {
      event.preventDefault();
      send();
    }
  };

  useShellEvents({
    "open-tab": (payload) => {
      if (payload === "chat") setActiveTab("chat");
      else if (payload === "todo" || payload === "todo-add") setActiveTab("todo");
    },
    "screenshot-trigger": (payload) => attach.onScreenshotResult((payload ?? { ok: false }) as ScreenshotResult),
    "dialog-draft": (payload) => {
      const { text, source } = (payload ?? {}) as { text?: unknown; source?: unknown };
      if (typeof text !== "string") return;
      useAppStore.getState().setPendingDialogDraft(text, typeof source === "string" ? source : "speech");
    },
  });

  // A handed-over text replaces the input; the same text twice is still one text.
  useEffect(() => {
    if (!draft || draft.text.trim() === "") return;
    setActiveTab("chat");
    setInput(draft.text);
    useAppStore.getState().consumePendingDialogDraft(draft.id);
    attach.later(draftFocusDelayMs, focusInput);
    // Only a new draft id counts, not a redraw.
  }, [draft?.id]);

  useEffect(() => {
    if (activeTab === "chat") focusInput();
  }, [activeTab, focusInput]);

  // A jump, not a smooth scroll: the see-through dialog scrolls on WebKit's compositor, where a
  // smooth scroll runs on after the rows grew and stops short of the new end.
  const followStream = useCallback(() => {
    const list = listRef.current;
    if (stickToBottom.current && list) list.scrollTop = list.scrollHeight;
  }, []);
  useEffect(followStream, [messages.length, followStream]);

  // The list is drawn afresh whenever the chat tab comes back, at its top: it goes back to where
  // it was, the end when it followed the conversation.
  useLayoutEffect(() => {
    const list = listRef.current;
    if (activeTab !== "chat" || !list) return;
    list.scrollTop = stickToBottom.current ? list.scrollHeight : listScrollTop.current;
    // A row can grow after the list was scrolled to its end: a picture that arrives late, a
    // font that loads for its first emoji, the finished reply's time and buttons. A list that
    // follows the conversation stays at its end through each of them.
    const followGrowth = () => {
      if (stickToBottom.current) list.scrollTop = list.scrollHeight;
    };
    list.addEventListener("load", followGrowth, true);
    if (typeof ResizeObserver === "undefined" || typeof MutationObserver === "undefined")
      return () => list.removeEventListener("load", followGrowth, true);
    const sizes = new ResizeObserver(followGrowth);
    const observeRows = () => {
      sizes.disconnect();
      for (const row of Array.from(list.children)) sizes.observe(row);
    };
    observeRows();
    const rows = new MutationObserver(observeRows);
    rows.observe(list, { childList: true });
    return () => {
      list.removeEventListener("load", followGrowth, true);
      rows.disconnect();
      sizes.disconnect();
    };
  }, [activeTab]);

  const onListScroll = () => {
    const list = listRef.current;
    if (!list) return;
    const top = list.scrollTop;
    const nearEnd = list.scrollHeight - top - list.clientHeight < stickDistancePx;
    // A smooth scroll to the end passes through positions far from it; only a move up (the user
    // reading back) lets go of the end, not the way down to it.
    if (nearEnd) stickToBottom.current = true;
    else if (top < listScrollTop.current) stickToBottom.current = false;
    listScrollTop.current = top;
  };

  const startWindowDrag = (event: MouseEvent<HTMLElement>) => {
    if (event.button !== 0 || !isInApp()) return;
    if ((event.target as Element).closest?.("button, input, textarea, select, label")) return;
    invoke("window.start_dragging").catch(() => {});
  };

  const closeWindow = () => void invoke("close_dialog_window").catch(() => window.close());
  const openSettings = () =>
    void invoke("open_settings").catch(() => {
      window.location.hash = "/settings";
    });

  const current = currentSessionId({ activeSessionId, sessions });
  // A reply belongs to the session it was asked from; another session shown meanwhile stays as it is.
  const replyHere = streaming !== null && streaming.sessionId === current;
  const clearCurrentChat = async () => {
    if (useAppStore.getState().isLoading || messages.length === 0) return;
    if (!(await askToConfirm("清空当前会话的聊天记录？"))) return;
    // Other windows go on while the question is open: a reply begun meanwhile is not cut off.
    if (!useAppStore.getState().isLoading) useAppStore.getState().clearMessages();
  };
  const removeCurrentSession = async () => {
    if (current !== "" && (await askToConfirm("删除当前会话？"))) useAppStore.getState().removeSession(current);
  };

  const needsKey = providerOf(settings.aiProvider).needsApiKey && (settings.apiKey ?? "").trim() === "";
  const canSend = input.trim() !== "" || attach.screenshot !== null || attach.fileAttachment !== null;

  return (
    <main
      data-testid="dialog-window"
      onClick={() => attach.attachMenuOpen && attach.setAttachMenuOpen(false)}
      style={{
        width: "100vw",
        height: "100vh",
        display: "flex",
        flexDirection: "column",
        overflow: "hidden",
        // No backdrop blur: the web view never sees the desktop behind its window, so under the
        // card there is only the page's transparent background, and blurring that shows nothing
        // while it costs a filter pass over the whole window on every frame.
        background: "rgba(255,255,255,0.93)",
        borderRadius: 18,
        border: "1px solid rgba(0,0,0,0.09)",
        boxShadow: "0 8px 40px rgba(0,0,0,0.14)",
        // The mood badge and the messages' emoji in colour, the text at its own weight.
        fontFamily: textFontFamily,
      }}
    >
      <style>{dialogStyleSheet}</style>
      <DialogHeader
        color={color}
        mood={petStats.mood}
        level={petStats.level}
        isLoading={isLoading}
        onStartDrag={startWindowDrag}
        onOpenSettings={openSettings}
        onClose={closeWindow}
      />
      <DialogTabBar activeTab={activeTab} activeTodos={openTodos} color={color} onTabChange={setActiveTab} />
      {activeTab === "chat" ? (
        <>
          <SessionToolbar
            sessions={sessions}
            currentSessionId={current}
            model={settings.model}
            modelOptions={uniqueTrimmed([settings.model, ...providerOf(settings.aiProvider).models])}
            desktopControlMode={settings.desktopControlMode}
            color={color}
            isLoading={isLoading}
            hasMessages={messages.length > 0}
            onSwitchSession={(id) => useAppStore.getState().switchSession(id)}
            onNewSession={() => useAppStore.getState().newSession()}
            onClearCurrentChat={clearCurrentChat}
            onRemoveSession={removeCurrentSession}
            onModelChange={(model) => useAppStore.getState().updateSettings({ model })}
            onDesktopControlModeChange={(mode: DesktopControlMode) => useAppStore.getState().updateSettings({ desktopControlMode: mode })}
          />
          <ContextMeter messages={messages} settings={settings} color={color} />
          <MessageList
            messages={messages}
            streaming={replyHere ? streaming.text : noText}
            onStreamGrow={followStream}
            replying={replyHere}
            isLoading={isLoading}
            color={color}
            petStats={petStats}
            containerRef={listRef}
            bottomRef={bottomRef}
            onScroll={onListScroll}
            onCopyMessage={(text) => void copyMessageText(text)}
            onResendMessage={regenerateReply}
          />
        </>
      ) : (
        <TabBody tab={activeTab} settings={settings} onOpenSettings={openSettings} />
      )}
      {activeTab === "chat" && (
        <ChatComposer
          color={color}
          input={input}
          inputRef={inputRef}
          fileRef={attach.fileRef}
          fileAccept={attach.fileAccept}
          placeholder={needsKey ? keyPlaceholder : chatPlaceholder}
          screenshot={attach.screenshot}
          fileAttachment={attach.fileAttachment}
          attachMenuOpen={attach.attachMenuOpen}
          isLoading={isLoading}
          canSend={canSend}
          onInputChange={setInput}
          onKeyDown={onKeyDown}
          onRemoveScreenshot={attach.removeScreenshot}
          onRemoveFile={attach.removeFile}
          onFileSelected={(file) => void attach.attachFile(file)}
          onPasteImage={(file) => void attach.pasteImage(file)}
          onToggleAttachMenu={() => attach.setAttachMenuOpen((open) => !open)}
          onTriggerScreenshot={attach.startScreenshot}
          onPickAttachment={attach.pickAttachment}
          onSend={send}
          onStop={stopGeneration}
        />
      )}
      {attach.cropSource !== null && (
        <CropEditor dataUrl={attach.cropSource} color={color} onCancel={attach.cancelCrop} onUse={attach.applyCroppedImage} />
      )}
      {confirmation && (
        <ConfirmActionModal
          action={confirmation.action}
          color={color}
          onAllow={() => answerConfirmation(true)}
          onDeny={() => answerConfirmation(false)}
        />
      )}
    </main>
  );
}

function logFlowError(error: unknown): void {
  console.error("对话处理失败:", errorMessage(error));
}
