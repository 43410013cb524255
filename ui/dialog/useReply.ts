// Producing one assistant reply: streaming it into view, storing it in the session it was
// asked from, and the growth and memories that a finished reply brings.
import { useCallback, useEffect, useRef, useState } from "react";
import { streamChatReply } from "../ai/entry";
import { isAbortError } from "../ai/errors";
import { extractMemories } from "../ai/memoryExtraction";
import { wrapUserInput } from "../ai/systemPrompt";
import type { HistoryMessage, PendingImage } from "../ai/types";
import { useAppStore } from "../state/store";
import { failedReply, stoppedReply } from "./chatFlow";

export interface ReplyRequest {
  /** The user's turn as the AI sees it, before the memory block is put around it. */
  text: string;
  history: readonly HistoryMessage[];
  image?: PendingImage;
  /** Experience for the pet when the reply finishes without being stopped. */
  exp: number;
  /** Where the reply is stored, whichever session is shown by then. */
  sessionId: string;
}

interface RunningReply {
  controller: AbortController;
  stopped: boolean;
}

/** Stores the reply in its session; false when that session was deleted meanwhile (nothing is stored). */
function storeReply(sessionId: string, content: string): boolean {
  const store = useAppStore.getState();
  if (!store.sessions.some((s) => s.id === sessionId)) return false;
  store.addMessage({ role: "assistant", content }, sessionId);
  return true;
}

function rememberInBackground(text: string, reply: string): void {
  const { memories, settings } = useAppStore.getState();
  extractMemories(text, reply, memories, settings).then(
    (found) => {
      if (found.length > 0) useAppStore.getState().upsertMemories(found);
    },
    () => {},
  );
}

/** The reply on its way: the session it was asked from and the text so far. */
export interface StreamingReply {
  sessionId: string;
  text: string;
}

export function useReply() {
  const [streaming, setStreaming] = useState<StreamingReply | null>(null);
  const running = useRef<RunningReply | null>(null);

  const produceReply = useCallback(async (request: ReplyRequest) => {
    running.current?.controller.abort();
    const reply: RunningReply = { controller: new AbortController(), stopped: false };
    running.current = reply;
    const store = useAppStore.getState();
    store.setLoading(true);
    setStreaming({ sessionId: request.sessionId, text: "" });

    let text = "";
    try {
      const pieces = streamChatReply(
        wrapUserInput(request.text, store.memories),
        request.history,
        store.settings,
        undefined,
        reply.controller.signal,
        request.image,
      );
      for await (const piece of pieces) {
        if (reply.stopped) break;
        text += piece;
        setStreaming({ sessionId: request.sessionId, text });
      }
      if (reply.stopped) {
        storeReply(request.sessionId, stoppedReply(text));
      } else if (storeReply(request.sessionId, text)) {
        // A reply that had nowhere to go grants nothing and teaches nothing.
        useAppStore.getState().gainExp(request.exp);
        if (text.trim() !== "") rememberInBackground(request.text, text);
      }
    } catch (error) {
      // No growth and no memories for a reply that did not finish.
      storeReply(request.sessionId, reply.stopped || isAbortError(error) ? stoppedReply(text) : failedReply(error, text));
    } finally {
      // A newer reply that replaced this one owns the loading flag and the streamed text now.
      if (running.current === reply) {
        running.current = null;
        setStreaming(null);
        useAppStore.getState().setLoading(false);
      }
    }
  }, []);

  const stopGeneration = useCallback(() => {
    const reply = running.current;
    if (!reply) return;
    reply.stopped = true;
    reply.controller.abort();
  }, []);

  // A reload or a route change ends the page's part of the reply; what arrived is kept.
  useEffect(() => () => stopGeneration(), [stopGeneration]);

  return { streaming, produceReply, stopGeneration };
}
