// What a write keeps when the whole state does not fit web storage's quota (a few million
// characters). It leaves out as little as it can, in this order of what goes first: the
// largest of old images and overlong message texts, then the other, then whole fields at the
// value last stored. The rest of the change is stored, so a reply too long to keep never
// takes the to-do added after it with it.

import type { StoredField } from "./persist";
import { assemble, sameValue, textOf, type Fields } from "./storedText";
import { cutText } from "./textCut";
import { isDict, type Dict } from "./values";

/** A message text is never cut shorter than this: below it the other fields are what is too large. */
export const shortestCut = 2000;
export const cutNote = "\n\n（内容过长，超出的部分没有保存）";
/** The part named when old images were left out. */
export const imagesLeft = "较早消息中的图片";

export interface Fitted {
  /** What was written. */
  fields: Fields;
  /** Each part left out, as the notice names it. */
  left: string[];
  /** Fields written at their stored value: this window's change of them is still unstored. */
  keptStored: StoredField[];
}

/** Tries a value; true when it was written. */
type Write = (fields: Fields) => boolean;

const fieldNames: Partial<Record<StoredField, string>> = {
  sessions: "对话",
  messages: "对话",
  todos: "待办",
  pomodoro: "番茄钟",
  petStats: "宠物数据",
  memories: "记忆",
  agentActionLogs: "操作记录",
  pendingDialogDraft: "待转交的草稿",
  settings: "设置",
};

interface Pictured {
  id: string;
  timestamp: number;
  size: number;
}

function messagesIn(fields: Fields): Dict[][] {
  const lists: Dict[][] = [];
  const messages = fields.get("messages");
  if (Array.isArray(messages)) lists.push(messages);
  const sessions = fields.get("sessions");
  if (Array.isArray(sessions)) {
    for (const session of sessions) {
      if (isDict(session) && Array.isArray(session.messages)) lists.push(session.messages);
    }
  }
  return lists;
}

/** Messages with images, oldest first, with the stored size of their images. */
function picturedMessages(fields: Fields): Pictured[] {
  const byId = new Map<string, Pictured>();
  for (const list of messagesIn(fields)) {
    for (const m of list) {
      if (!isDict(m) || !Array.isArray(m.attachments) || typeof m.id !== "string") continue;
      const known = byId.get(m.id);
      const size = textOf(m.attachments).length;
      if (known) known.size += size;
      else byId.set(m.id, { id: m.id, timestamp: Number(m.timestamp) || 0, size });
    }
  }
  return [...byId.values()].sort((a, b) => a.timestamp - b.timestamp);
}

/** The fields with every message passed through `change`; the shown list and the sessions alike. */
function mapMessages(fields: Fields, change: (m: Dict) => Dict): Fields {
  const each = (list: unknown) => (Array.isArray(list) ? list.map((m) => (isDict(m) ? change(m) : m)) : list);
  const out = new Map(fields);
  if (fields.has("messages")) out.set("messages", each(fields.get("messages")));
  const sessions = fields.get("sessions");
  if (Array.isArray(sessions)) {
    out.set(
      "sessions",
      sessions.map((s) => (isDict(s) && Array.isArray(s.messages) ? { ...s, messages: each(s.messages) } : s)),
    );
  }
  return out;
}

function withoutImages(fields: Fields, dropped: Set<string>): Fields {
  return mapMessages(fields, (m) => {
    if (!dropped.has(m.id as string)) return m;
    const { attachments: _dropped, ...rest } = m;
    return rest;
  });
}

function longestText(fields: Fields): number {
  let longest = 0;
  for (const list of messagesIn(fields)) {
    for (const m of list) if (isDict(m) && typeof m.content === "string") longest = Math.max(longest, m.content.length);
  }
  return longest;
}

function withTextsCut(fields: Fields, limit: number): Fields {
  return mapMessages(fields, (m) =>
    typeof m.content === "string" && m.content.length > limit ? { ...m, content: cutText(m.content, limit) + cutNote } : m,
  );
}

interface Step {
  /** How much leaving this out can save, to pick which goes first. */
  weight: number;
  /** Written, or the most it can leave out for the next step to start from. */
  run(fields: Fields, write: Write): { written: boolean; fields: Fields; left: string | null };
}

/** Old images go first, text stays: the oldest until the value is down to a share of its size. */
function imagesStep(fields: Fields): Step {
  const pictured = picturedMessages(fields);
  return {
    weight: pictured.reduce((sum, p) => sum + p.size, 0),
    run(base, write) {
      const shown = picturedMessages(base);
      if (shown.length === 0) return { written: false, fields: base, left: null };
      const full = assemble(base, 0).length;
      const dropped = new Set<string>();
      let size = full;
      let next = 0;
      let tried = base;
      for (const share of [0.75, 0.5, 0.25, 0]) {
        const before = dropped.size;
        while (next < shown.length && (share === 0 || size > full * share)) {
          dropped.add(shown[next].id);
          size -= shown[next].size;
          next++;
        }
        if (dropped.size === before) continue;
        tried = withoutImages(base, dropped);
        if (write(tried)) return { written: true, fields: tried, left: imagesLeft };
      }
      return { written: false, fields: tried, left: imagesLeft };
    },
  };
}

/** Overlong message texts keep their start: the longest are cut to half of it, then a quarter, and on. */
function textsStep(fields: Fields): Step {
  const longest = longestText(fields);
  return {
    weight: longest,
    run(base, write) {
      let tried = base;
      let limit = Math.floor(longestText(base) / 2);
      let cut = 0;
      for (; limit >= shortestCut; limit = Math.floor(limit / 2)) {
        cut = limit;
        tried = withTextsCut(base, limit);
        if (write(tried)) return { written: true, fields: tried, left: `过长消息中第 ${limit} 字以后的部分` };
      }
      return { written: false, fields: tried, left: cut > 0 ? `过长消息中第 ${cut} 字以后的部分` : null };
    },
  };
}

/**
 * A value that fits, written through `write`, or null when even the stored value of every
 * changed field would not fit. `stored` is the value in web storage now, when it is readable.
 */
export function fitQuota(fields: Fields, stored: Fields | null, write: Write): Fitted | null {
  const left: string[] = [];
  let base = fields;
  const steps = [imagesStep(fields), textsStep(fields)].sort((a, b) => b.weight - a.weight);
  for (const step of steps) {
    if (step.weight === 0) continue;
    const result = step.run(base, write);
    if (result.left) left.push(result.left);
    if (result.written) return { fields: result.fields, left, keptStored: [] };
    base = result.fields;
  }
  if (!stored) return null;
  // The changed fields, largest first, fall back to what is stored until the value fits.
  const changed = [...base.keys()]
    .filter((field) => !sameValue(base.get(field), stored.get(field)))
    .map((field) => ({ field, size: textOf(base.get(field)).length }))
    .sort((a, b) => b.size - a.size);
  const out = new Map(base);
  const keptStored: StoredField[] = [];
  for (const { field } of changed) {
    if (stored.has(field)) out.set(field, stored.get(field));
    else out.delete(field);
    keptStored.push(field);
    if (write(out)) {
      const names = [...new Set(keptStored.map((f) => fieldNames[f] ?? f))];
      return { fields: out, left: [...left, ...names.map((name) => `${name}的最近更改`)], keptStored };
    }
  }
  return null;
}
