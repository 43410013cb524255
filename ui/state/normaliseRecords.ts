// Import normalisers: any JSON value in, well-formed records out. A null
// entry is dropped, an entry missing a required field is dropped, and every
// other field falls back to its default. A time that no `Date` can hold counts as
// missing: the views format every time they show.

import { importedSessionTitle, listCaps, memoryKinds } from "./defaults";
import { makeSession } from "./factories";
import { clamp, fieldsOf, isNonBlankText, isNumber, isText, isTime, newestFirst, oneOf, textOrNewId, timeOr } from "./values";
import type {
  AgentActionLog,
  ChatMessage,
  ChatSession,
  ImageAttachment,
  MemoryItem,
  MemoryKind,
  TodoItem,
} from "./types";
import { cutText } from "./textCut";

/** The entries of a list other than null; anything that is not a list has none. */
export function entriesOf(value: unknown): unknown[] {
  return Array.isArray(value) ? value.filter((entry) => entry !== null) : [];
}

function normaliseAttachment(value: unknown): ImageAttachment | null {
  const v = fieldsOf(value);
  if (v.type !== "image" || !isText(v.dataUrl) || !isText(v.mimeType)) return null;
  return {
    id: textOrNewId(v.id),
    type: "image",
    ...(isText(v.name) ? { name: v.name } : {}),
    dataUrl: v.dataUrl,
    mimeType: v.mimeType,
  };
}

export function normaliseMessage(value: unknown): ChatMessage | undefined {
  if (value === null) return undefined;
  const v = fieldsOf(value);
  if ((v.role !== "user" && v.role !== "assistant") || !isText(v.content)) return undefined;
  const message: ChatMessage = {
    id: textOrNewId(v.id),
    role: v.role,
    content: v.content,
    timestamp: isTime(v.timestamp) ? v.timestamp : Date.now(),
  };
  // Every window reads every message again at each re-read: no list is made for none.
  if (Array.isArray(v.attachments) && v.attachments.length > 0) {
    const attachments = entriesOf(v.attachments)
      .map(normaliseAttachment)
      .filter((a): a is ImageAttachment => a !== null);
    if (attachments.length > 0) message.attachments = attachments;
  }
  return message;
}

export function normaliseMessages(value: unknown): ChatMessage[] {
  return entriesOf(value)
    .map(normaliseMessage)
    .filter((m): m is ChatMessage => m !== undefined);
}

function normaliseSession(value: unknown): ChatSession {
  const v = fieldsOf(value);
  const messages = normaliseMessages(v.messages);
  const createdAt = timeOr(v.createdAt, Date.now());
  const last = messages[messages.length - 1];
  const title = isText(v.title) && v.title !== ""
    ? v.title
    : messages.length > 0
      ? cutText(messages[0].content, 16) || importedSessionTitle
      : importedSessionTitle;
  return {
    id: textOrNewId(v.id),
    title,
    messages,
    createdAt,
    updatedAt: isTime(v.updatedAt) ? v.updatedAt : last ? last.timestamp : createdAt,
  };
}

/** A session built around loose messages, for data that had no session list. */
export function sessionHolding(title: string, messages: ChatMessage[]): ChatSession {
  const session = makeSession(title);
  const last = messages[messages.length - 1];
  return { ...session, messages, updatedAt: last ? last.timestamp : session.createdAt };
}

export function normaliseSessions(value: unknown, fallbackMessages: ChatMessage[]): ChatSession[] {
  const entries = entriesOf(value);
  if (entries.length > 0) return entries.map(normaliseSession);
  return [sessionHolding(importedSessionTitle, fallbackMessages)];
}

export function normaliseTodos(value: unknown): TodoItem[] {
  const todos: TodoItem[] = [];
  for (const entry of entriesOf(value)) {
    const v = fieldsOf(entry);
    if (!isText(v.text)) continue;
    // Built key by key in the stored order; optional times only when they are times.
    const todo: TodoItem = { id: textOrNewId(v.id), text: v.text, done: Boolean(v.done) } as TodoItem;
    if (isTime(v.dueAt)) todo.dueAt = v.dueAt;
    todo.createdAt = isTime(v.createdAt) ? v.createdAt : Date.now();
    if (isTime(v.notifiedAt)) todo.notifiedAt = v.notifiedAt;
    todos.push(todo);
  }
  return todos;
}

export function normaliseMemoryKind(value: unknown): MemoryKind {
  return oneOf(value, memoryKinds) ? value : "note";
}

export function normaliseMemories(value: unknown): MemoryItem[] {
  const memories: MemoryItem[] = [];
  for (const entry of entriesOf(value)) {
    const v = fieldsOf(entry);
    if (!isNonBlankText(v.content)) continue;
    const now = Date.now();
    memories.push({
      id: textOrNewId(v.id),
      kind: normaliseMemoryKind(v.kind),
      content: v.content.trim(),
      confidence: isNumber(v.confidence) ? clamp(v.confidence, 0, 1) : 0.8,
      createdAt: timeOr(v.createdAt, now),
      updatedAt: timeOr(v.updatedAt, now),
    });
  }
  return newestFirst(memories, (m) => m.updatedAt).slice(0, listCaps.memories);
}

export function normaliseAgentLogs(value: unknown): AgentActionLog[] {
  const logs: AgentActionLog[] = [];
  for (const entry of entriesOf(value)) {
    const v = fieldsOf(entry);
    if (!isText(v.toolName) || !isText(v.status)) continue;
    logs.push({
      id: textOrNewId(v.id),
      toolName: v.toolName,
      status: v.status,
      summary: isText(v.summary) ? v.summary : "",
      source: v.source === "speech" ? "speech" : "dialog",
      timestamp: timeOr(v.timestamp, Date.now()),
    });
  }
  return newestFirst(logs, (l) => l.timestamp).slice(0, listCaps.agentActionLogs);
}
