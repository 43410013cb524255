import type { ChangeEvent, ClipboardEvent, CSSProperties, KeyboardEvent, RefObject } from "react";
import type { PendingImage, TextFileAttachment } from "./attachments";
import { formatBytes } from "./attachments";
import { hairline } from "./dialogTabs";
import { VoiceInputButton } from "./VoiceInputButton";
import { colorWithAlpha } from "../app/colorAlpha";

export const imageAccept = "image/*";
export const textFileAccept = ".txt,.md,.json,.csv,.log,.xml,.html,.css,.js,.ts,.tsx,.jsx";

export interface ChatComposerProps {
  color: string;
  input: string;
  inputRef?: RefObject<HTMLTextAreaElement | null>;
  fileRef?: RefObject<HTMLInputElement | null>;
  fileAccept: string;
  placeholder: string;
  screenshot: PendingImage | null;
  fileAttachment: TextFileAttachment | null;
  attachMenuOpen: boolean;
  isLoading: boolean;
  canSend: boolean;
  onInputChange(text: string): void;
  onKeyDown(event: KeyboardEvent<HTMLTextAreaElement>): void;
  onRemoveScreenshot(): void;
  onRemoveFile(): void;
  onFileSelected(file: File): void;
  onPasteImage(file: File): void;
  onToggleAttachMenu(): void;
  onTriggerScreenshot(): void;
  onPickAttachment(accept: string): void;
  onSend(): void;
  onStop(): void;
}

/** A dictated or reported text goes after what is already typed. */
export function appendToInput(input: string, addition: string, separator: string): string {
  return input === "" ? addition : `${input}${separator}${addition}`;
}

/** The first image file among the pasted items, if any. */
export function pastedImage(items: DataTransferItemList | undefined | null): File | null {
  if (!items) return null;
  for (const item of Array.from(items)) {
    if (item.kind === "file" && item.type.startsWith("image/")) {
      const file = item.getAsFile();
      if (file) return file;
    }
  }
  return null;
}

const card: CSSProperties = {
  display: "flex",
  alignItems: "center",
  gap: 8,
  marginBottom: 7,
  padding: 7,
  borderRadius: 11,
  border: hairline,
  background: "rgba(255,255,255,0.85)",
};

const removeButton: CSSProperties = {
  width: 24,
  height: 24,
  flexShrink: 0,
  marginLeft: "auto",
  borderRadius: "50%",
  border: "none",
  background: "rgba(0,0,0,0.04)",
  color: "#aaa",
  fontSize: 13,
  cursor: "pointer",
};

// Over the text area's first line, inside its border and padding.
const placeholderStyle: CSSProperties = {
  position: "absolute",
  top: 8.5,
  left: 11.5,
  right: 11.5,
  fontSize: 13,
  lineHeight: "20px",
  color: "#a9a9b3",
  whiteSpace: "nowrap",
  overflow: "hidden",
  textOverflow: "ellipsis",
  pointerEvents: "none",
};

const menuItem: CSSProperties = {
  display: "flex",
  alignItems: "center",
  gap: 8,
  width: "100%",
  padding: "8px 9px",
  border: "none",
  borderRadius: 8,
  background: "transparent",
  fontSize: 12,
  color: "#333",
  textAlign: "left",
  cursor: "pointer",
};

function sendButtonStyle(state: "disabled" | "loading" | "ready", color: string): CSSProperties {
  const base: CSSProperties = {
    width: 38,
    height: 38,
    flexShrink: 0,
    borderRadius: "50%",
    display: "inline-flex",
    alignItems: "center",
    justifyContent: "center",
    transition: "transform 0.15s, background 0.2s, box-shadow 0.2s",
  };
  if (state === "disabled") return { ...base, background: "rgba(0,0,0,0.05)", border: hairline, color: "#c7c7cc" };
  if (state === "loading") return { ...base, background: "#8b8b98", border: "none", color: "#fff", cursor: "pointer" };
  return { ...base, background: "#fff", border: `1px solid ${color}`, color, boxShadow: `0 4px 12px ${colorWithAlpha(color, "22")}`, cursor: "pointer" };
}

export function ChatComposer(props: ChatComposerProps) {
  const { color, isLoading } = props;
  const sendState = isLoading ? "loading" : props.canSend ? "ready" : "disabled";

  const onPaste = (event: ClipboardEvent<HTMLTextAreaElement>) => {
    const file = pastedImage(event.clipboardData?.items);
    if (!file) return;
    event.preventDefault();
    props.onPasteImage(file);
  };

  const onFileChange = (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    // Cleared, so that choosing the same file again still reports a change.
    event.target.value = "";
    if (file) props.onFileSelected(file);
  };

  const hasText = props.input !== "";

  return (
    <div
      data-testid="chat-composer"
      style={{
        display: "flex",
        alignItems: "flex-end",
        gap: 8,
        padding: "10px 12px",
        borderTop: hairline,
        background: "rgba(255,255,255,0.7)",
        flexShrink: 0,
      }}
    >
      <div style={{ flex: 1, minWidth: 0 }}>
        {props.screenshot && (
          <div data-testid="image-card" style={card}>
            <img src={props.screenshot.dataUrl} alt="待发送图片" style={{ width: 58, height: 38, objectFit: "cover", borderRadius: 6 }} />
            <div style={{ display: "flex", flexDirection: "column" }}>
              <span style={{ fontSize: 11, color: "#555", fontWeight: 600 }}>图片附件</span>
              <span style={{ fontSize: 10, color: "#aaa" }}>将随下一条消息发送</span>
            </div>
            <button type="button" title="移除图片" style={removeButton} onClick={props.onRemoveScreenshot}>
              ✕
            </button>
          </div>
        )}
        {props.fileAttachment && (
          <div data-testid="file-card" style={{ ...card, padding: "7px 9px" }}>
            <span>📎</span>
            <div style={{ display: "flex", flexDirection: "column", minWidth: 0 }}>
              <span style={{ fontSize: 11, fontWeight: 600, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>
                {props.fileAttachment.name}
              </span>
              <span style={{ fontSize: 10, color: "#aaa" }}>{formatBytes(props.fileAttachment.size)} · 文本附件</span>
            </div>
            <button type="button" title="移除文件" style={removeButton} onClick={props.onRemoveFile}>
              ✕
            </button>
          </div>
        )}
        <div style={{ position: "relative" }}>
          <textarea
            ref={props.inputRef}
            className="chat-composer-input"
            rows={1}
            value={props.input}
            placeholder={props.placeholder}
            onChange={(event) => props.onInputChange(event.target.value)}
            onKeyDown={props.onKeyDown}
            onPaste={onPaste}
            style={{
              display: "block",
              width: "100%",
              height: 38,
              padding: "8px 11px",
              borderRadius: 11,
              fontSize: 13,
              lineHeight: "20px",
              background: "rgba(255,255,255,0.85)",
              border: hairline,
              resize: "none",
              outline: "none",
              whiteSpace: hasText ? "pre-wrap" : "nowrap",
              overflowX: "hidden",
              overflowY: hasText ? "auto" : "hidden",
            }}
          />
          {/* A text area's own placeholder takes no ellipsis in the web view; this copy of it does. */}
          {!hasText && (
            <span aria-hidden data-testid="composer-placeholder" style={placeholderStyle}>
              {props.placeholder}
            </span>
          )}
        </div>
      </div>
      <input
        ref={props.fileRef}
        data-testid="file-input"
        type="file"
        accept={props.fileAccept}
        style={{ display: "none" }}
        onChange={onFileChange}
      />
      <div style={{ position: "relative" }} onClick={(event) => event.stopPropagation()}>
        {props.attachMenuOpen && (
          <div
            role="menu"
            style={{
              position: "absolute",
              right: 0,
              bottom: 46,
              width: 178,
              borderRadius: 12,
              background: "rgba(255,255,255,0.96)",
              backdropFilter: "blur(14px)",
              WebkitBackdropFilter: "blur(14px)",
              padding: 6,
              zIndex: 20,
              border: hairline,
              boxShadow: "0 8px 24px rgba(0,0,0,0.12)",
            }}
          >
            <button type="button" role="menuitem" style={menuItem} onClick={props.onTriggerScreenshot}>
              <span>📸</span>截图分析
            </button>
            <button type="button" role="menuitem" style={menuItem} onClick={() => props.onPickAttachment(imageAccept)}>
              <span>🖼️</span>上传图片
            </button>
            <button type="button" role="menuitem" style={menuItem} onClick={() => props.onPickAttachment(textFileAccept)}>
              <span>📎</span>上传文件
            </button>
            <button type="button" role="menuitem" disabled style={{ ...menuItem, cursor: "not-allowed", opacity: 0.48 }}>
              <span>🖥️</span>视觉桌面助手
              <span style={{ marginLeft: "auto", fontSize: 10, color: "#999" }}>待开发</span>
            </button>
          </div>
        )}
        <button
          type="button"
          title="添加内容"
          onClick={props.onToggleAttachMenu}
          style={{
            width: 38,
            height: 38,
            borderRadius: 10,
            border: hairline,
            background: "rgba(255,255,255,0.85)",
            color,
            fontSize: 20,
            cursor: "pointer",
          }}
        >
          +
        </button>
      </div>
      <VoiceInputButton
        color={color}
        disabled={isLoading}
        onTranscript={(text) => props.onInputChange(appendToInput(props.input, text, " "))}
        onUnavailable={(message) => props.onInputChange(appendToInput(props.input, message, "\n"))}
      />
      <button
        type="button"
        title={isLoading ? "停止生成" : "发送"}
        disabled={!props.canSend && !isLoading}
        onClick={isLoading ? props.onStop : props.onSend}
        style={sendButtonStyle(sendState, color)}
      >
        {isLoading ? (
          <span style={{ fontSize: 12 }}>■</span>
        ) : (
          <span style={{ fontSize: 18, position: "relative", top: -1 }}>➤</span>
        )}
      </button>
    </div>
  );
}
