import { newSessionTitle } from "../defaults";
import { makePetEvent, makeSession, sessionTitleFrom } from "../factories";
import { newId } from "../values";
import type { AppState, ChatMessage, ChatSession, NewChatMessage } from "../types";
import type { Change } from "./change";

/** The session named by the id, else the first one. */
function sessionFor(sessions: ChatSession[], id: string): ChatSession | undefined {
  return sessions.find((s) => s.id === id) ?? sessions[0];
}

function replaceSession(sessions: ChatSession[], next: ChatSession): ChatSession[] {
  return sessions.map((s) => (s.id === next.id ? next : s));
}

/**
 * Appends to the active session, or, with `sessionId`, to that session without changing which
 * one is active: a reply belongs where it was asked even when the user has switched meanwhile.
 * A named session that no longer exists was removed by the user, and the message goes with it.
 */
export function addMessage(s: AppState, message: NewChatMessage, sessionId?: string): Change {
  if (sessionId !== undefined) return addMessageTo(s, message, sessionId);
  const now = Date.now();
  const stored: ChatMessage = {
    id: newId(),
    role: message.role,
    content: message.content,
    timestamp: now,
    ...(message.attachments && message.attachments.length > 0 ? { attachments: message.attachments } : {}),
  };
  const sessions = s.sessions.length > 0 ? s.sessions : [makeSession()];
  // An active id that names no session would drop the message; the first session takes it then.
  const target = sessionFor(sessions, s.activeSessionId) as ChatSession;
  const titled = target.messages.length === 0 && message.role === "user";
  const next: ChatSession = {
    ...target,
    title: titled ? sessionTitleFrom(message.content) : target.title,
    messages: [...target.messages, stored],
    updatedAt: now,
  };
  return { sessions: replaceSession(sessions, next), activeSessionId: next.id, messages: next.messages };
}

function storedMessage(message: NewChatMessage, now: number): ChatMessage {
  return {
    id: newId(),
    role: message.role,
    content: message.content,
    timestamp: now,
    ...(message.attachments && message.attachments.length > 0 ? { attachments: message.attachments } : {}),
  };
}

function addMessageTo(s: AppState, message: NewChatMessage, sessionId: string): Change {
  const target = s.sessions.find((x) => x.id === sessionId);
  if (!target) return null;
  const now = Date.now();
  const titled = target.messages.length === 0 && message.role === "user";
  const next: ChatSession = {
    ...target,
    title: titled ? sessionTitleFrom(message.content) : target.title,
    messages: [...target.messages, storedMessage(message, now)],
    updatedAt: now,
  };
  const shown = sessionFor(s.sessions, s.activeSessionId)?.id === next.id;
  return { sessions: replaceSession(s.sessions, next), ...(shown ? { messages: next.messages } : {}) };
}

export function newSession(s: AppState): Change {
  const session = makeSession();
  return { sessions: [session, ...s.sessions], activeSessionId: session.id, messages: [] };
}

export function switchSession(s: AppState, sessionId: string): Change {
  const session = s.sessions.find((x) => x.id === sessionId);
  return session ? { activeSessionId: session.id, messages: session.messages } : null;
}

export function removeSession(s: AppState, sessionId: string): Change {
  const left = s.sessions.filter((x) => x.id !== sessionId);
  const sessions = left.length > 0 ? left : [makeSession()];
  const active = sessionId === s.activeSessionId ? sessions[0] : (sessionFor(sessions, s.activeSessionId) as ChatSession);
  return { sessions, activeSessionId: active.id, messages: active.messages };
}

function changeActive(s: AppState, edit: (session: ChatSession) => ChatSession): Change {
  const active = sessionFor(s.sessions, s.activeSessionId);
  if (!active) return null;
  const next = edit(active);
  return { sessions: replaceSession(s.sessions, next), messages: next.messages };
}

export function removeMessage(s: AppState, messageId: string): Change {
  return changeActive(s, (session) => ({
    ...session,
    messages: session.messages.filter((m) => m.id !== messageId),
    updatedAt: Date.now(),
  }));
}

export function clearMessages(s: AppState): Change {
  return changeActive(s, (session) => ({ ...session, title: newSessionTitle, messages: [], updatedAt: Date.now() }));
}

export function clearAllSessions(): Change {
  const session = makeSession();
  return {
    sessions: [session],
    activeSessionId: session.id,
    messages: [],
    isLoading: false,
    petEvent: makePetEvent("对话记录已清空"),
  };
}

export function setLoading(_s: AppState, loading: boolean): Change {
  return { isLoading: loading };
}
