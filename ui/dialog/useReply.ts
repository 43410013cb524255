// Producing one assistant reply: streaming it into view, storing it in the session it was
// asked from, and the growth and memories that a finished reply brings.
import { useCallback, useEffect, useRef, useState } from "react";
import { streamChatReply } from "../ai/entry";
import { isAbortError } from "../ai/errors";
import { extractMemories } from "../ai/memoryExtraction";
import { wrapUserInput } from "../ai/systemPrompt";
import type { HistoryMessage, PendingImage } from "../ai/types";
import { useAppStore } from "../state/store";
import { ReplyText } from "../ai/replyLimit";
import { failedReply, stoppedReply } from "./chatFlow";
import { LiveText } from "./liveText";
import { isLongText } from "./LongText";
import { nextTask } from "../app/nextTask";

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

/**
 * The reply on its way: the session it was asked from and the text so far. The text changes
 * with every piece, and only the bubble that shows it reads it; the dialog around it is drawn
 * again when a reply begins and ends.
 */
export interface StreamingReply {
  sessionId: string;
  text: LiveText;
}

export function useReply() {
  const [streaming, setStreaming] = useState<StreamingReply | null>(null);
  const running = useRef<RunningReply | null>(null);

  const produceReply = useCallback(async (request: ReplyRequest) => {
    running.current?.controller.abort();
    const current: RunningReply = { controller: new AbortController(), stopped: false };
    running.current = current;
    const store = useAppStore.getState();
    store.setLoading(true);
    const live = new LiveText();
    setStreaming({ sessionId: request.sessionId, text: live });

    const reply = new ReplyText();
    try {
      const pieces = streamChatReply(
        wrapUserInput(request.text, store.memories),
        request.history,
        store.settings,
        undefined,
        current.controller.signal,
        request.image,
      );
      for await (const piece of pieces) {
        if (current.stopped) break;
        const more = reply.add(piece);
        live.set(reply.text);
        // A reply cut at the limit is finished: the rest of it is not read.
        if (!more) break;
      }
      // A long reply's last drawing in its bubble and its drawing as a stored message are each
      // long enough to hold every window; the windows' calls are answered between the two.
      if (isLongText(reply.text)) await nextTask();
      if (current.stopped) {
        storeReply(request.sessionId, stoppedReply(reply.text));
      } else if (storeReply(request.sessionId, reply.text)) {
        // Each change rewrites the whole store, and a long reply is drawn as a stored message in
        // the task that stored it: the growth's change and what follows it get a task of their own.
        if (isLongText(reply.text)) await nextTask();
        // A reply that had nowhere to go grants nothing and teaches nothing.
        useAppStore.getState().gainExp(request.exp);
        if (reply.text.trim() !== "") rememberInBackground(request.text, reply.text);
      }
    } catch (error) {
      // No growth and no memories for a reply that did not finish.
      const partial = reply.text;
      storeReply(request.sessionId, current.stopped || isAbortError(error) ? stoppedReply(partial) : failedReply(error, partial));
    } finally {
      // A newer reply that replaced this one owns the loading flag and the streamed text now.
      if (running.current === current) {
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
