import type { AppSettings } from "../../state/types";
import { buildSystemPrompt } from "../systemPrompt";
import type { HistoryMessage, PendingImage } from "../types";
import {
  chatMessages,
  flatPrompt,
  plainPrompt,
  responsesInput,
  textPartMessages,
  textPartsOnlyMessages,
  type WireMessage,
} from "./messages";

export interface Turn {
  text: string;
  history: readonly HistoryMessage[];
  settings: AppSettings;
}

export interface ChatSwitches {
  imageAsNote?: boolean;
  noSampling?: boolean;
  flat?: boolean;
  textParts?: boolean;
  singleUser?: boolean;
}

export type RequestBody = Record<string, unknown>;

function chatBodyMessages(turn: Turn, image: PendingImage | undefined, sw: ChatSwitches): WireMessage[] {
  const { text, history, settings } = turn;
  if (sw.singleUser) return [{ role: "user", content: text }];
  if (sw.textParts) return textPartMessages(history, text, settings);
  if (sw.flat) return [{ role: "user", content: flatPrompt(history, text, settings, image) }];
  return chatMessages(history, text, settings, image, sw.imageAsNote === true);
}

export function chatBody(turn: Turn, image: PendingImage | undefined, sw: ChatSwitches = {}): RequestBody {
  const body: RequestBody = { model: turn.settings.model, messages: chatBodyMessages(turn, image, sw) };
  if (!sw.noSampling) {
    body.max_tokens = turn.settings.maxTokens;
    body.temperature = turn.settings.temperature;
    body.stream = false;
  }
  return body;
}

export function structuredBody(turn: Turn, image: PendingImage | undefined): RequestBody {
  return {
    model: turn.settings.model,
    instructions: buildSystemPrompt(turn.settings),
    input: responsesInput(turn.history, turn.text, turn.settings, image),
    max_output_tokens: turn.settings.maxTokens,
  };
}

export function promptBody(turn: Turn, image: PendingImage | undefined): RequestBody {
  return {
    model: turn.settings.model,
    input: flatPrompt(turn.history, turn.text, turn.settings, image),
    max_output_tokens: turn.settings.maxTokens,
  };
}

export function plainBody(turn: Turn): RequestBody {
  return { model: turn.settings.model, messages: [{ role: "user", content: plainPrompt(turn.text, turn.settings) }] };
}

export function textPartsOnlyBody(turn: Turn): RequestBody {
  return { model: turn.settings.model, messages: textPartsOnlyMessages(turn.text) };
}
