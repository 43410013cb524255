import type { AppSettings, MemoryDraft, MemoryItem, MemoryKind } from "../state/types";
import { completeOnce } from "./entry";
import { cutText } from "../state/textCut";

// The store's upsertMemories gives each one its id and times and clamps the confidence.
export type ExtractedMemory = MemoryDraft;

const memoryKinds: ReadonlySet<unknown> = new Set(["personality", "relationship", "goal", "preference", "fact", "habit", "note"]);
const listedMemories = 20;
const keptResults = 5;
const contentLimit = 120;
const extractionMaxTokens = 500;

export function extractionPrompt(userText: string, replyText: string, memories: readonly MemoryItem[]): string {
  const known = memories.slice(0, listedMemories).map((memory) => `- ${memory.content}`);
  return [
    "你是一个本地长期记忆提炼器。",
    "请从这轮对话中提炼值得长期保存的用户信息，只保存稳定、以后有帮助的内容。",
    "可以保存：Pebblo性格设定、用户与Pebblo的关系设定、用户长期目标、用户偏好、身份/背景事实、长期习惯、明确要求。",
    "不要保存：临时问题、一次性任务、敏感密钥、银行卡/身份证/密码、无意义寒暄。",
    "如果没有值得保存的信息，返回 []。",
    "只返回 JSON 数组，不要 Markdown，不要解释。",
    "kind 可选值：personality=Pebblo性格/说话方式，relationship=用户与Pebblo关系，goal=用户长期目标，preference=用户偏好，fact=稳定事实，habit=长期习惯，note=其他备注。",
    `数组项格式：{"kind":"personality|relationship|goal|preference|fact|habit|note","content":"一句中文记忆","confidence":0.8}`,
    "",
    `已有记忆：\n${known.length === 0 ? "无" : known.join("\n")}`,
    "",
    `用户：${userText}`,
    `助手：${replyText}`,
  ].join("\n");
}

export function extractJsonArrayText(reply: string): string {
  const text = reply
    .trim()
    .replace(/^```(?:json)?/i, "")
    .replace(/```$/, "")
    .trim();
  if (text.startsWith("[") && text.endsWith("]")) return text;
  const first = text.indexOf("[");
  const last = text.lastIndexOf("]");
  return first === -1 || last <= first ? "" : text.slice(first, last + 1);
}

export function parseExtractedMemories(reply: string): ExtractedMemory[] {
  const text = extractJsonArrayText(reply);
  if (text === "") return [];
  const value: unknown = JSON.parse(text);
  if (!Array.isArray(value)) return [];
  const found: ExtractedMemory[] = [];
  for (const element of value) {
    const item = (typeof element === "object" && element !== null ? element : {}) as Record<string, unknown>;
    if (typeof item.content !== "string" || item.content.trim() === "") continue;
    found.push({
      kind: memoryKinds.has(item.kind) ? (item.kind as MemoryKind) : "note",
      content: cutText(item.content.trim(), contentLimit),
      confidence: typeof item.confidence === "number" ? item.confidence : 0.8,
    });
  }
  return found.slice(0, keptResults);
}

// Asks the model which facts of one exchange deserve remembering. The dialog stores what
// comes back and ignores a failure.
export async function extractMemories(
  userText: string,
  replyText: string,
  memories: readonly MemoryItem[],
  settings: AppSettings,
): Promise<ExtractedMemory[]> {
  if (userText.trim() === "" || replyText.trim() === "") return [];
  const quiet: AppSettings = {
    ...settings,
    maxTokens: Math.min(settings.maxTokens, extractionMaxTokens),
    temperature: 0.2,
    streamOutput: false,
  };
  return parseExtractedMemories(await completeOnce(extractionPrompt(userText, replyText, memories), quiet));
}
