// Reads the answer text out of one whole chat-completions or responses body.

type Json = Record<string, unknown>;

function isRecord(value: unknown): value is Json {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// The `text` of every element of every `content` list of an `output` list, in order.
export function outputTexts(output: unknown): string {
  if (!Array.isArray(output)) return "";
  let joined = "";
  for (const item of output) {
    const content = isRecord(item) ? item.content : undefined;
    if (!Array.isArray(content)) continue;
    for (const part of content) {
      const text = isRecord(part) ? part.text : undefined;
      if (typeof text === "string") joined += text;
    }
  }
  return joined;
}

export function firstChoice(value: Json): Json | undefined {
  const choices = value.choices;
  return Array.isArray(choices) && isRecord(choices[0]) ? choices[0] : undefined;
}

export function parseReply(body: string): string {
  return replyText(JSON.parse(body));
}

/** The answer in a parsed whole body; "" when it holds none. */
export function replyText(value: unknown): string {
  // A 2xx body of `null` or a bare number carries no answer; it is not a fault of ours.
  if (!isRecord(value)) return "";
  if (typeof value.output_text === "string") return value.output_text;
  const message = firstChoice(value)?.message;
  if (isRecord(message) && typeof message.content === "string") return message.content;
  return outputTexts(value.output);
}
