import type { AppSettings } from "../state/types";
import { anthropicClient, anthropicOnce } from "./anthropic";
import { geminiClient } from "./gemini";
import { compatClient } from "./openaiCompatible/client";
import { apiBase, isOpenAiCompatible, providerOf } from "./providers";
import type { HistoryMessage, PendingImage, TextPieces } from "./types";

export const connectionTestPrompt = "请只回复“连接正常”。";
const connectionTestMaxTokens = 64;

async function joined(pieces: TextPieces): Promise<string> {
  let text = "";
  for await (const piece of pieces) text += piece;
  return text;
}

// The chat reply as text pieces; callers join them in order.
export function streamChatReply(
  text: string,
  history: readonly HistoryMessage[],
  settings: AppSettings,
  onChunk?: (piece: string) => void,
  signal?: AbortSignal,
  image?: PendingImage,
): TextPieces {
  if (isOpenAiCompatible(settings.aiProvider)) return compatClient(text, history, settings, onChunk, signal, image);
  if (settings.aiProvider === "gemini") return geminiClient(text, history, settings, onChunk, signal, image);
  return anthropicClient(text, history, settings, onChunk, signal, image);
}

// One short reply. The prompt goes out as given: callers build it and lower the token limit
// on their own copy of the settings.
export async function completeOnce(prompt: string, settings: AppSettings): Promise<string> {
  const whole = { ...settings, streamOutput: false };
  if (isOpenAiCompatible(settings.aiProvider)) return joined(compatClient(prompt, [], whole));
  if (settings.aiProvider === "gemini") return joined(geminiClient(prompt, [], whole));
  return anthropicOnce(prompt, settings);
}

export async function testConnection(settings: AppSettings): Promise<string> {
  const row = providerOf(settings.aiProvider);
  if (row.needsApiKey && (settings.apiKey ?? "").trim() === "") throw new Error(`请先填写 ${row.label} API Key`);
  if (isOpenAiCompatible(settings.aiProvider) && apiBase(settings) === "") throw new Error(`请先填写 ${row.label} Base URL`);
  const probe: AppSettings = {
    ...settings,
    maxTokens: Math.min(settings.maxTokens, connectionTestMaxTokens),
    streamOutput: false,
  };
  const reply = (await joined(streamChatReply(connectionTestPrompt, [], probe))).trim();
  if (reply === "") throw new Error(`${row.label} 没有返回内容，请检查模型名称`);
  return reply;
}
