// Whether what an import would store can be stored, told before any of it is applied: a state
// that cannot be written would be shown by this window alone and lost at the next start.
import { importBackup } from "../state/actions/data";
import { partialize } from "../state/persist";
import type { AppState, PersistedState } from "../state/types";
import { isDict } from "../state/values";

export const importTooDeep = "导入失败：备份中的数据嵌套层数太多，无法保存到本地。";
export const importTooLarge = "导入失败：备份的内容太多，超出了本地存储空间，没有导入任何内容。";
export const importImagesTooLarge = "导入失败：存储空间不足，备份中的内容大部分是图片，没有导入任何内容。请删除一些带图片的会话后再试。";

/** Why the serialiser refused a state: only a stack that ran out means nesting. */
function serialiseFailure(error: unknown): string {
  return error instanceof Error && /call stack/i.test(error.message) ? importTooDeep : importTooLarge;
}

/** The refusal's text, or null when the state after the import can be serialised. */
export function importRefusal(state: AppState, document: unknown): string | null {
  const change = importBackup(state, document);
  if (!change) return null;
  try {
    JSON.stringify(partialize({ ...state, ...change }));
    return null;
  } catch (error) {
    return serialiseFailure(error);
  }
}

/** Characters of image data in a stored state: the shown messages are stored beside their session. */
function imageChars(stored: PersistedState): number {
  let chars = 0;
  const count = (messages: unknown) => {
    if (!Array.isArray(messages)) return;
    for (const m of messages) {
      if (!isDict(m) || !Array.isArray(m.attachments)) continue;
      for (const a of m.attachments) if (isDict(a) && typeof a.dataUrl === "string") chars += a.dataUrl.length;
    }
  };
  count(stored.messages);
  for (const session of stored.sessions) count(session.messages);
  return chars;
}

/**
 * The refusal for a state that web storage would not take: images are named only when they
 * are the bulk of it, since deleting them is then what helps.
 */
export function notStoredText(state: AppState): string {
  const stored = partialize(state);
  let size: number;
  try {
    size = JSON.stringify(stored).length;
  } catch (error) {
    return serialiseFailure(error);
  }
  return imageChars(stored) * 2 > size ? importImagesTooLarge : importTooLarge;
}
