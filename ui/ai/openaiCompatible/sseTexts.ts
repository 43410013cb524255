import { firstChoice, outputTexts } from "./reply";

type Json = Record<string, unknown>;

function isRecord(value: unknown): value is Json {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// The text pieces of one server-sent-event data payload: chat-completions deltas, responses
// deltas, and whole messages that some servers send as a single event.
export function ssePayloadTexts(payload: string): string[] {
  if (payload === "" || payload === "[DONE]") return [];
  const value: unknown = JSON.parse(payload);
  if (!isRecord(value)) return [];
  const pieces: string[] = [];
  const choice = firstChoice(value);
  const delta = isRecord(choice?.delta) ? choice.delta.content : undefined;
  if (typeof delta === "string") pieces.push(delta);
  else if (Array.isArray(delta)) {
    for (const part of delta) {
      const text = isRecord(part) ? part.text : undefined;
      if (typeof text === "string" && text !== "") pieces.push(text);
    }
  }
  const message = isRecord(choice?.message) ? choice.message.content : undefined;
  if (typeof message === "string") pieces.push(message);
  if (typeof value.delta === "string" && typeof value.type === "string" && /output_text\.delta|text_delta/i.test(value.type)) {
    pieces.push(value.delta);
  }
  if (typeof value.output_text === "string") pieces.push(value.output_text);
  const output = outputTexts(value.output);
  if (output !== "") pieces.push(output);
  return pieces;
}
