// Test-only page for the AI clients: the browser tests call them here against the loopback
// servers of tests/servers, from another origin, so CORS and the libraries' browser builds are
// exercised. Built by ai.spec.mjs, never by the product build.
import { setAnthropicBaseUrlForTests } from "../../../ai/anthropic";
import { completeOnce, streamChatReply } from "../../../ai/entry";
import { settingsWith } from "../../../ai/testing/settings";
import type { PendingImage } from "../../../ai/types";
import type { AppSettings } from "../../../state/types";

interface Run {
  settings: Partial<AppSettings>;
  text: string;
  image?: PendingImage;
  /** Stop the request right after the first piece. */
  stopAfterFirst?: boolean;
  anthropicBaseUrl?: string;
}

interface Outcome {
  pieces: string[];
  chunks: string[];
  error?: { name: string; message: string };
}

declare global {
  interface Window {
    aiRun(run: Run): Promise<Outcome>;
    aiOnce(settings: Partial<AppSettings>, prompt: string, anthropicBaseUrl?: string): Promise<string>;
  }
}

window.aiRun = async (run) => {
  setAnthropicBaseUrlForTests(run.anthropicBaseUrl ?? null);
  const controller = new AbortController();
  const outcome: Outcome = { pieces: [], chunks: [] };
  try {
    const reply = streamChatReply(run.text, [], settingsWith(run.settings), (piece) => outcome.chunks.push(piece), controller.signal, run.image);
    for await (const piece of reply) {
      outcome.pieces.push(piece);
      if (run.stopAfterFirst) controller.abort();
    }
  } catch (error) {
    const { name, message } = error as Error;
    outcome.error = { name, message };
  }
  return outcome;
};

window.aiOnce = async (settings, prompt, anthropicBaseUrl) => {
  setAnthropicBaseUrlForTests(anthropicBaseUrl ?? null);
  return completeOnce(prompt, settingsWith(settings));
};
