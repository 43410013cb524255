import type { AppSettings } from "../../state/types";
import { trimHistory } from "../../state/history";
import { buildSystemPrompt } from "../systemPrompt";
import type { HistoryMessage, PendingImage } from "../types";

export type ContentPart =
  | { type: "text"; text: string }
  | { type: "image_url"; image_url: { url: string } }
  | { type: "input_text"; text: string }
  | { type: "input_image"; image_url: string };

export interface WireMessage {
  role: string;
  content: string | ContentPart[];
}

const imageNote = "[用户附加了一张截图，但当前接口不支持图片格式时请基于文字继续回答。]";
const flatImageNote = "用户附加了一张截图，但当前兼容接口可能不支持图片输入。";

function trimmed(history: readonly HistoryMessage[], settings: AppSettings): HistoryMessage[] {
  return trimHistory([...history], settings).map(({ role, content }) => ({ role, content }));
}

export function chatMessages(
  history: readonly HistoryMessage[],
  text: string,
  settings: AppSettings,
  image: PendingImage | undefined,
  imageAsNote: boolean,
): WireMessage[] {
  let content: WireMessage["content"] = text;
  if (image && imageAsNote) content = `${text}\n\n${imageNote}`;
  else if (image) {
    content = [
      { type: "text", text },
      { type: "image_url", image_url: { url: image.dataUrl } },
    ];
  }
  return [
    { role: "system", content: buildSystemPrompt(settings) },
    ...trimmed(history, settings),
    { role: "user", content },
  ];
}

function asTextParts(content: WireMessage["content"]): WireMessage["content"] {
  return Array.isArray(content) ? content : [{ type: "text", text: content }];
}

export function textPartMessages(history: readonly HistoryMessage[], text: string, settings: AppSettings): WireMessage[] {
  return chatMessages(history, text, settings, undefined, false).map((m) => ({ role: m.role, content: asTextParts(m.content) }));
}

export function textPartsOnlyMessages(text: string): WireMessage[] {
  return [{ role: "user", content: [{ type: "text", text }] }];
}

export function responsesInput(
  history: readonly HistoryMessage[],
  text: string,
  settings: AppSettings,
  image: PendingImage | undefined,
): WireMessage[] {
  const earlier = trimmed(history, settings).map((m) => ({
    role: m.role,
    content: [{ type: "input_text", text: m.content } as ContentPart],
  }));
  const user: WireMessage = image
    ? {
        role: "user",
        content: [
          { type: "input_text", text },
          { type: "input_image", image_url: image.dataUrl },
        ],
      }
    : { role: "user", content: text };
  return [...earlier, user];
}

export function flatPrompt(
  history: readonly HistoryMessage[],
  text: string,
  settings: AppSettings,
  image: PendingImage | undefined,
): string {
  const system = buildSystemPrompt(settings);
  const lines = trimmed(history, settings).map((m) => `${m.role === "assistant" ? "助手：" : "用户："}${m.content}`);
  return [
    system === "" ? "" : `系统设定：${system}`,
    lines.length === 0 ? "" : `历史对话：\n${lines.join("\n")}`,
    image ? `用户：${text}\n\n${flatImageNote}` : `用户：${text}`,
  ]
    .filter((section) => section !== "")
    .join("\n\n");
}

export function plainPrompt(text: string, settings: AppSettings): string {
  const system = buildSystemPrompt(settings);
  return system === "" ? `用户：${text}` : `${system}\n\n用户：${text}`;
}
