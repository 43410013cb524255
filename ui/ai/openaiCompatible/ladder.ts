import { friendlyError } from "../errors";
import { noAnswer, parsedOrUnreadable } from "../failures";
import type { PendingImage } from "../types";
import { chatBody, plainBody, promptBody, structuredBody, textPartsOnlyBody, type RequestBody, type Turn } from "./bodies";
import { clipRawBody, contentRejected, endpointMissing, imageRejected } from "./classifiers";
import { isGpt5Exact, type ApiMode } from "./mode";
import { proxyPost, type AiHttpReply, type Headers } from "./proxy";
import { replyText } from "./reply";

export type LadderStage =
  | "responses"
  | "chat"
  | "chat:text-only-third-party"
  | "chat:minimal-third-party"
  | "responses:text-only"
  | "chat:text-only"
  | "responses:prompt"
  | "chat:simple"
  | "chat:no-history"
  | "chat:minimal"
  | "chat:text-parts"
  | "chat:single-user"
  | "chat:plain-prompt"
  | "chat:no-history-text-parts";

export interface LadderInput {
  turn: Turn;
  base: string;
  label: string;
  headers: Headers;
  mode: ApiMode;
  unofficial: boolean;
  image?: PendingImage;
  signal?: AbortSignal;
}

export const imageDroppedNotice = "当前接口不支持截图/图片识别，已改用纯文本继续回复。";

// Whole requests, each shape simpler than the last: services that call themselves
// OpenAI-compatible accept different subsets of the API. Returns the reply text; a failed final
// reply throws. A rejected request (URL policy, network, stop) ends the walk unchanged.
export async function runLadder(input: LadderInput): Promise<string> {
  const { turn, base, headers, mode, image, signal } = input;
  const gpt5 = isGpt5Exact(turn.settings.model);
  let stage: LadderStage = "chat";
  let reply: AiHttpReply = { status: 0, body: "" };
  let imageDropped = false;

  const send = async (next: LadderStage, path: "/chat/completions" | "/responses", body: RequestBody) => {
    stage = next;
    reply = await proxyPost(base + path, headers, body, signal);
  };
  const chat = (next: LadderStage, body: RequestBody) => send(next, "/chat/completions", body);
  const failed = () => reply.status >= 400;
  const kept = () => (imageDropped ? undefined : image);
  const bare = { singleUser: true, imageAsNote: true, noSampling: true };

  if (mode === "responses") await send("responses", "/responses", structuredBody(turn, image));
  else if (input.unofficial) await chat("chat", chatBody(turn, image, { imageAsNote: true, noSampling: true }));
  else await chat("chat", chatBody(turn, image));

  if (input.unofficial) {
    if (image && failed() && imageRejected(reply.body)) {
      imageDropped = true;
      await chat("chat:text-only-third-party", chatBody(turn, undefined, { flat: true, imageAsNote: true, noSampling: true }));
    } else if (failed()) {
      await chat("chat:minimal-third-party", chatBody(turn, image, bare));
    }
  } else {
    if (image && failed() && imageRejected(reply.body)) {
      imageDropped = true;
      if (mode === "responses") await send("responses:text-only", "/responses", structuredBody(turn, undefined));
      else await chat("chat:text-only", chatBody(turn, undefined));
    }
    if (mode === "responses" && failed() && contentRejected(reply.body)) {
      await send("responses:prompt", "/responses", promptBody(turn, kept()));
    }
    if (mode === "chat" && failed() && contentRejected(reply.body)) {
      await send("responses", "/responses", structuredBody(turn, kept()));
    }
    if (mode === "responses" && failed() && endpointMissing(reply.body, reply.status)) {
      await chat("chat:simple", chatBody(turn, kept(), { imageAsNote: true, noSampling: gpt5 }));
    }
    if (failed() && contentRejected(reply.body)) await chat("chat:no-history", chatBody(turn, kept(), bare));
    if (failed() && gpt5) await chat("chat:minimal", chatBody(turn, kept(), bare));
    if (failed() && contentRejected(reply.body)) {
      await chat("chat:text-parts", chatBody(turn, kept(), { textParts: true, imageAsNote: true, noSampling: true }));
    }
    if (failed() && contentRejected(reply.body)) {
      await chat("chat:single-user", chatBody(turn, kept(), { flat: true, imageAsNote: true, noSampling: true }));
    }
    if (failed() && contentRejected(reply.body)) await chat("chat:plain-prompt", plainBody(turn));
    if (failed() && contentRejected(reply.body)) await chat("chat:no-history-text-parts", textPartsOnlyBody(turn));
  }

  const { status, body } = reply;
  if (status < 200 || status > 299) {
    const headline = friendlyError(input.label, body !== "" ? body : String(status));
    throw new Error(`${headline}\n\n请求阶段：${stage}，HTTP ${status}\n原始返回：${clipRawBody(body)}`);
  }
  const text = replyText(parsedOrUnreadable(input.label, body));
  // A reply of 200 with nothing to show is no reply: the user would see an empty bubble.
  if (text === "") throw noAnswer(input.label, `请求阶段：${stage}，HTTP ${status}；原始返回：${clipRawBody(body)}`);
  return imageDropped ? `${imageDroppedNotice}\n\n${text}` : text;
}
