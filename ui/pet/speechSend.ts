// An answer typed in the speech bubble: handed to the dialog when it needs a confirmation or a
// screenshot there, else answered by the local tools, else by the AI. Every exchange is also
// stored in the active conversation, where the dialog shows it later.
import { invoke, isInApp } from "../app/bridge";
import { streamChatReply } from "../ai/entry";
import { ReplyText } from "../ai/replyLimit";
import { extractMemories } from "../ai/memoryExtraction";
import { wrapUserInput } from "../ai/systemPrompt";
import type { HistoryMessage } from "../ai/types";
import { errorMessage } from "../dialog/attachments";
import { toolRecord } from "../dialog/toolRecord";
import { trimHistory } from "../state/history";
import { useAppStore } from "../state/store";
import type { ChatMessage } from "../state/types";
import { toolContextOf } from "../tools/toolContext";
import { needsMainDialog, routeToolRequest } from "../tools/toolRouter";

export const handoffReply = "这个操作需要在主对话窗口里确认。我已经帮你打开主对话，并把内容填好了。";
export const emptyReply = "我刚才没有收到有效回复。";

export interface SpeechAnswerHooks {
  /** The pet's line the answer was typed under; the AI sees it as the last thing said. */
  line: string;
  /** Shows the reply so far in this answer's exchange (nothing once the exchange is gone). */
  show(reply: string, pending: boolean): void;
  confirm(question: string): Promise<boolean>;
}

function failedText(error: unknown): string {
  return `连接失败：${errorMessage(error)}`;
}

function storeAssistant(content: string): void {
  useAppStore.getState().addMessage({ role: "assistant", content });
}

async function handOff(text: string, hooks: SpeechAnswerHooks): Promise<void> {
  const store = useAppStore.getState();
  store.setPendingDialogDraft(text, "speech");
  if (isInApp()) {
    try {
      await invoke("handoff_speech_to_dialog", { text });
    } catch {
      await invoke("open_dialog_window").catch(() => {});
    }
  }
  hooks.show(handoffReply, false);
  storeAssistant(handoffReply);
  store.addAgentActionLog({ toolName: "window.open", status: "已转交主对话", summary: text, source: "speech" });
}

/** True when a local tool answered. */
async function answerWithTools(text: string, hooks: SpeechAnswerHooks): Promise<boolean> {
  const context = toolContextOf(useAppStore.getState(), (question) => hooks.confirm(question));
  const result = await routeToolRequest(text, context);
  if (!result.handled) return false;
  const record = toolRecord(result, "speech");
  const store = useAppStore.getState();
  if (record.log) store.addAgentActionLog(record.log);
  hooks.show(record.content, false);
  storeAssistant(record.content);
  // The event stays in this window's store: the pet announces only its own window's events.
  if (result.petEvent) store.pushPetEvent(result.petEvent);
  if (result.exp) store.gainExp(result.exp);
  return true;
}

async function answerWithAi(text: string, history: HistoryMessage[], hooks: SpeechAnswerHooks): Promise<void> {
  const { memories, settings } = useAppStore.getState();
  const whole = new ReplyText();
  let reply = "";
  try {
    for await (const piece of streamChatReply(wrapUserInput(text, memories), history, settings)) {
      const more = whole.add(piece);
      reply = whole.text;
      hooks.show(reply, true);
      if (!more) break;
    }
  } catch (error) {
    if (reply.trim() === "") throw error;
    // Broken off after part of it was shown: that part stays, with the failure under it.
    const broken = `${reply.trim()}\n\n${failedText(error)}`;
    hooks.show(broken, false);
    storeAssistant(broken);
    return;
  }
  const final = reply.trim() === "" ? emptyReply : reply.trim();
  hooks.show(final, false);
  storeAssistant(final);
  extractMemories(text, final, memories, settings).then(
    (found) => {
      if (found.length > 0) useAppStore.getState().upsertMemories(found);
    },
    () => {},
  );
}

/**
 * Steps after the view took the input: the user message is stored first, the answer after it.
 * Replies in the bubble grant no experience and leave the store's loading flag alone.
 */
export async function answerSpeechInput(text: string, hooks: SpeechAnswerHooks): Promise<void> {
  const store = useAppStore.getState();
  // The conversation as it was before this send, then the line the user answered.
  const history: ChatMessage[] = trimHistory(store.messages, store.settings);
  if (hooks.line !== "") history.push({ id: "speech-context", role: "assistant", content: hooks.line, timestamp: Date.now() });
  store.addMessage({ role: "user", content: text });
  try {
    if (needsMainDialog(text)) {
      await handOff(text, hooks);
      return;
    }
    if (await answerWithTools(text, hooks)) return;
    await answerWithAi(text, history, hooks);
  } catch (error) {
    const failed = failedText(error);
    hooks.show(failed, false);
    storeAssistant(failed);
  }
}
