import { type CSSProperties, memo, useCallback, type ReactNode, type RefObject, type UIEvent, useLayoutEffect, useState, useSyncExternalStore } from "react";
import { invoke, isInApp } from "../app/bridge";
import type { ChatMessage, ImageAttachment, PetStats } from "../state/types";
import { AssistantAvatar } from "./AssistantAvatar";
import { InlineImageViewer } from "./InlineImageViewer";
import type { TextSource } from "./liveText";
import { isLongText, LongText } from "./LongText";

export interface MessageListProps {
  messages: ChatMessage[];
  /** The reply streaming into the shown session so far; empty when none is. */
  streaming: TextSource;
  /** The streaming reply grew on screen. */
  onStreamGrow?(): void;
  /** A reply to the shown session is on its way (typing dots until its first text). */
  replying: boolean;
  isLoading: boolean;
  color: string;
  petStats: PetStats;
  containerRef?: RefObject<HTMLDivElement | null>;
  bottomRef?: RefObject<HTMLDivElement | null>;
  onScroll?(event: UIEvent<HTMLDivElement>): void;
  onCopyMessage(text: string): void;
  onResendMessage(messageId: string): void;
}

/**
 * The preview window shows an image best; when the program cannot open it (or the page runs
 * outside the program) the in-page viewer takes over.
 */
export async function openImage(image: ImageAttachment, showInline: (dataUrl: string) => void): Promise<void> {
  if (!isInApp()) {
    showInline(image.dataUrl);
    return;
  }
  try {
    await invoke("open_image_preview", { dataUrl: image.dataUrl, name: image.name ?? null });
  } catch (error) {
    console.error("open_image_preview failed:", error);
    showInline(image.dataUrl);
  }
}

const timeFormat = new Intl.DateTimeFormat("zh-CN", { hour: "2-digit", minute: "2-digit", hour12: false });

const bubbleBase: CSSProperties = {
  padding: "8px 12px",
  fontSize: 13,
  lineHeight: 1.65,
  overflowWrap: "anywhere",
  wordBreak: "break-word",
  // Line breaks in the text start new lines; long lines still wrap.
  whiteSpace: "pre-wrap",
};

// A long text is drawn in blocks, which do not size the bubble to their text: the bubble takes
// the row's whole width instead, as a text that long would anyway.
const longBubble: CSSProperties = { width: "100%", boxSizing: "border-box" };

function bubbleStyle(user: boolean, color: string, long = false): CSSProperties {
  if (long) return { ...bubbleStyle(user, color), ...longBubble };
  return user
    ? { ...bubbleBase, color: "#fff", background: color, borderRadius: "16px 16px 4px 16px" }
    : { ...bubbleBase, color: "#1a1a2e", background: "rgba(0,0,0,0.05)", borderRadius: "16px 16px 16px 4px" };
}

const stripButton: CSSProperties = {
  width: 22,
  height: 22,
  borderRadius: "50%",
  border: "none",
  background: "rgba(255,255,255,0.76)",
  color: "#999",
  fontSize: 12,
  cursor: "pointer",
};

function Attachments({ message, user, onOpen }: { message: ChatMessage; user: boolean; onOpen(image: ImageAttachment): void }) {
  const images = (message.attachments ?? []).filter((a) => a.type === "image");
  return images.map((image) => (
    <button
      key={image.id}
      type="button"
      title="查看图片"
      onClick={() => onOpen(image)}
      style={{
        display: "block",
        padding: 0,
        border: "none",
        background: "transparent",
        cursor: "zoom-in",
        marginBottom: message.content !== "" ? 7 : 0,
      }}
    >
      <img
        src={image.dataUrl}
        alt={image.name || "图片附件"}
        style={{
          display: "block",
          maxWidth: 210,
          maxHeight: 130,
          objectFit: "cover",
          borderRadius: 10,
          border: `1px solid ${user ? "rgba(255,255,255,0.28)" : "rgba(0,0,0,0.08)"}`,
        }}
      />
    </button>
  ));
}

function AssistantRow({ color, long = false, children }: { color: string; long?: boolean; children: ReactNode }) {
  return (
    <div style={{ display: "flex", alignItems: "flex-end", gap: 8 }}>
      <AssistantAvatar color={color} />
      <div style={{ maxWidth: "78%", ...(long ? { width: "78%" } : {}) }}>{children}</div>
    </div>
  );
}

function EmptyChat({ mood }: { mood: number }) {
  return (
    <div style={{ textAlign: "center", color: "#ccc", fontSize: 13, marginTop: 50, lineHeight: 2.2 }}>
      <div style={{ fontSize: 40 }}>{mood > 70 ? "😄" : "😊"}</div>
      你好！我是Nibbo
      <br />
      <span style={{ fontSize: 11, color: "#ddd" }}>
        有任何问题都可以问我
        <br />
        也可以切换上方标签看天气、待办或养成状态
      </span>
    </div>
  );
}

export function MessageList(props: MessageListProps) {
  const { messages, streaming, isLoading, color } = props;
  const [viewing, setViewing] = useState<string | null>(null);
  const open = useCallback((image: ImageAttachment) => void openImage(image, setViewing), []);

  return (
    <div
      ref={props.containerRef}
      data-testid="message-list"
      onScroll={props.onScroll}
      style={{
        flex: 1,
        minHeight: 0,
        overflowY: "auto",
        overscrollBehavior: "contain",
        padding: "12px 14px",
        display: "flex",
        flexDirection: "column",
        gap: 10,
      }}
    >
      {messages.length === 0 && <EmptyChat mood={props.petStats.mood} />}
      {messages.map((message) => (
        <MessageRow
          key={message.id}
          message={message}
          color={color}
          isLoading={isLoading}
          onOpen={open}
          onCopyMessage={props.onCopyMessage}
          onResendMessage={props.onResendMessage}
        />
      ))}
      {props.replying && <StreamingBubble source={streaming} color={color} onGrow={props.onStreamGrow} />}
      {props.replying && <TypingDots source={streaming} color={color} />}
      <div ref={props.bottomRef} />
      {viewing !== null && <InlineImageViewer dataUrl={viewing} onClose={() => setViewing(null)} />}
    </div>
  );
}

const cursorStyle = (color: string): CSSProperties => ({
  display: "inline-block",
  width: 2,
  height: 13,
  marginLeft: 2,
  verticalAlign: "middle",
  background: color,
  animation: "blink 0.8s step-end infinite",
});

/** The reply on its way; only this bubble is drawn again as it grows. */
function StreamingBubble({ source, color, onGrow }: { source: TextSource; color: string; onGrow?(): void }) {
  const text = useSyncExternalStore(source.subscribe, source.get);
  useLayoutEffect(() => {
    if (text !== "") onGrow?.();
  }, [text, onGrow]);
  if (text === "") return null;
  const long = isLongText(text);
  return (
    <AssistantRow color={color} long={long}>
      <div data-testid="streaming-bubble" style={bubbleStyle(false, color, long)}>
        <LongText text={text} after={<span aria-hidden style={cursorStyle(color)} />} />
      </div>
    </AssistantRow>
  );
}

/** Until the reply's first text. */
function TypingDots({ source, color }: { source: TextSource; color: string }) {
  const empty = useSyncExternalStore(source.subscribe, () => source.get() === "");
  if (!empty) return null;
  return (
    <AssistantRow color={color}>
      <div data-testid="typing-dots" style={{ ...bubbleStyle(false, color), padding: "10px 14px", display: "flex", gap: 4 }}>
        {[0, 1, 2].map((i) => (
          <span
            key={i}
            style={{
              width: 6,
              height: 6,
              borderRadius: "50%",
              background: "#ccc",
              animation: `dot 1.2s ease-in-out ${i * 0.2}s infinite`,
            }}
          />
        ))}
      </div>
    </AssistantRow>
  );
}

interface MessageRowProps {
  message: ChatMessage;
  color: string;
  isLoading: boolean;
  onOpen(image: ImageAttachment): void;
  onCopyMessage(text: string): void;
  onResendMessage(messageId: string): void;
}

// Rows are drawn again only when their own message or the loading flag changes, not with every
// change of the list around them.
const MessageRow = memo(function MessageRow({ message, color, isLoading, onOpen, onCopyMessage, onResendMessage }: MessageRowProps) {
  const user = message.role === "user";
  const long = isLongText(message.content);
  return (
    <div
      className="chat-message-row"
      data-role={message.role}
      style={{ display: "flex", justifyContent: user ? "flex-end" : "flex-start", alignItems: "flex-end", gap: 8 }}
    >
      {!user && (
        <span style={{ marginBottom: 28 }}>
          <AssistantAvatar color={color} />
        </span>
      )}
      <div
        style={{
          maxWidth: "78%",
          ...(long ? { width: "78%" } : {}),
          display: "flex",
          flexDirection: "column",
          alignItems: user ? "flex-end" : "flex-start",
        }}
      >
        <div data-testid="message-bubble" style={bubbleStyle(user, color, long)}>
          <Attachments message={message} user={user} onOpen={onOpen} />
          <LongText text={message.content} />
        </div>
        <div
          className="chat-message-actions"
          style={{ display: "flex", alignItems: "center", gap: 5, height: 24, justifyContent: user ? "flex-end" : "flex-start" }}
        >
          <span style={{ fontSize: 9, opacity: 0.45 }}>{timeFormat.format(message.timestamp)}</span>
          <button type="button" title="复制消息" style={stripButton} onClick={() => onCopyMessage(message.content)}>
            ⧉
          </button>
          {!user && (
            <button
              type="button"
              title="重新生成这条回复"
              disabled={isLoading}
              style={{ ...stripButton, cursor: isLoading ? "default" : "pointer" }}
              onClick={() => onResendMessage(message.id)}
            >
              ↻
            </button>
          )}
        </div>
      </div>
    </div>
  );
});
