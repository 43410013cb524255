// Custom pet images: the intake of image files with its limits, and the skin set kept in web
// storage under its own key, apart from the client store and the backup file.
import { clamp, isDict, isNumber } from "../state/values";

export type PetState = "default" | "happy" | "busy" | "alert" | "sleepy";

/** The five states in the editor's order. */
export const petStateTable: ReadonlyArray<{ id: PetState; label: string; description: string }> = [
  { id: "default", label: "默认", description: "普通待机状态" },
  { id: "happy", label: "开心", description: "心情很好或互动后" },
  { id: "busy", label: "忙碌", description: "AI 回复或专注计时中" },
  { id: "alert", label: "提醒", description: "待办到期或事件提醒" },
  { id: "sleepy", label: "睡觉", description: "夜间或心情较低" },
];

export interface SkinImage {
  type: "static" | "gif" | "sequence";
  src?: string;
  frames: string[];
  frameInterval: number;
  fileName: string;
}

export interface SkinSet {
  version: 2;
  states: Partial<Record<PetState, SkinImage>>;
}

export const skinStorageKey = "pet-custom-image";

const imageTypes = ["image/png", "image/gif", "image/jpeg", "image/webp"];
const maxFileBytes = 5 * 1024 * 1024;
const maxSide = 512;
const minFrames = 2;
const maxFrames = 60;
export const defaultFrameInterval = 120;

export const skinTexts = {
  wrongType: "仅支持 PNG、GIF、JPG、WebP 格式",
  tooLarge: "文件大小不能超过 5MB",
  unreadable: "文件读取失败",
  undecodable: "图片解析失败",
  tooFewFrames: "序列帧至少需要 2 张图片",
  tooManyFrames: "序列帧最多支持 60 帧",
  saveRefused: "图片数据太大，无法保存（建议压缩后重试）",
} as const;

export function readFileAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => (typeof reader.result === "string" ? resolve(reader.result) : reject(new Error(skinTexts.unreadable)));
    reader.onerror = () => reject(new Error(skinTexts.unreadable));
    reader.readAsDataURL(file);
  });
}

/** The decoded size; only a real image decoder can tell, so this runs in a page, not in Node. */
export function checkImageSize(dataUrl: string): Promise<{ w: number; h: number }> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => {
      const w = image.naturalWidth;
      const h = image.naturalHeight;
      if (w > maxSide || h > maxSide) reject(new Error(`图片尺寸 ${w}×${h} 超过 512px 限制`));
      else resolve({ w, h });
    };
    image.onerror = () => reject(new Error(skinTexts.undecodable));
    image.src = dataUrl;
  });
}

/** One still image or animated GIF. GIFs are not measured: any pixel size is accepted. */
export async function loadSkinImage(file: File): Promise<SkinImage> {
  if (!imageTypes.includes(file.type)) throw new Error(skinTexts.wrongType);
  if (file.size > maxFileBytes) throw new Error(skinTexts.tooLarge);
  const src = await readFileAsDataUrl(file);
  const gif = file.type === "image/gif";
  if (!gif) await checkImageSize(src);
  return { type: gif ? "gif" : "static", src, frames: [], frameInterval: 100, fileName: file.name };
}

const naturalOrder = new Intl.Collator(undefined, { numeric: true });

/** PNG frames played in the natural order of their names, so 2.png comes before 10.png. */
export async function loadSkinSequence(files: readonly File[], frameInterval = defaultFrameInterval): Promise<SkinImage> {
  if (files.length < minFrames) throw new Error(skinTexts.tooFewFrames);
  if (files.length > maxFrames) throw new Error(skinTexts.tooManyFrames);
  const sorted = [...files].sort((a, b) => naturalOrder.compare(a.name, b.name));
  const frames: string[] = [];
  for (const file of sorted) {
    const frame = await readFileAsDataUrl(file);
    await checkImageSize(frame);
    frames.push(frame);
  }
  return { type: "sequence", frames, frameInterval, fileName: `序列帧 (${frames.length}帧)` };
}

function nonEmptyText(value: unknown): value is string {
  return typeof value === "string" && value !== "";
}

const minFrameInterval = 50;
const maxFrameInterval = 500;

/**
 * One stored image as the views can draw it, or null when nothing of it can be drawn: the
 * stored set is only as sound as whatever last wrote the shared storage, and a view that
 * formats a missing list empties its whole window. A sequence keeps its text frames; a type
 * the sprite does not know plays like a sequence, as the sprite draws it.
 */
export function normaliseSkinImage(value: unknown): SkinImage | null {
  if (!isDict(value)) return null;
  const fileName = typeof value.fileName === "string" ? value.fileName : "";
  const interval = (fallback: number) =>
    isNumber(value.frameInterval) ? clamp(value.frameInterval, minFrameInterval, maxFrameInterval) : fallback;
  if (value.type === "static" || value.type === "gif") {
    if (!nonEmptyText(value.src)) return null;
    return { type: value.type, src: value.src, frames: [], frameInterval: interval(100), fileName };
  }
  const frames = Array.isArray(value.frames) ? value.frames.filter(nonEmptyText) : [];
  if (frames.length === 0) return null;
  return { type: "sequence", frames, frameInterval: interval(defaultFrameInterval), fileName };
}

function normaliseStates(value: Record<string, unknown>): SkinSet["states"] {
  const states: SkinSet["states"] = {};
  for (const { id } of petStateTable) {
    const image = Object.hasOwn(value, id) ? normaliseSkinImage(value[id]) : null;
    if (image) states[id] = image;
  }
  return states;
}

/**
 * A stored value as a skin set; earlier versions stored one bare image, which becomes the
 * default. Entries that cannot be drawn are dropped, so their state shows the default image or
 * the emoji.
 */
export function normaliseSkinSet(value: unknown): SkinSet | null {
  if (!isDict(value)) return null;
  if (value.version === 2 && isDict(value.states)) return { version: 2, states: normaliseStates(value.states) };
  if (nonEmptyText(value.type) && nonEmptyText(value.fileName)) {
    const image = normaliseSkinImage(value);
    return image ? { version: 2, states: { default: image } } : null;
  }
  return null;
}

function webStorage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

export function loadSkinSet(): SkinSet | null {
  const text = webStorage()?.getItem(skinStorageKey);
  if (!text) return null;
  try {
    return normaliseSkinSet(JSON.parse(text));
  } catch {
    return null;
  }
}

/** Rejects with the user's text when the storage refuses the write (its quota is shared with the store). */
export async function saveSkinSet(set: SkinSet): Promise<void> {
  const storage = webStorage();
  if (!storage) throw new Error(skinTexts.saveRefused);
  try {
    storage.setItem(skinStorageKey, JSON.stringify(set));
  } catch {
    throw new Error(skinTexts.saveRefused);
  }
}

export function clearSkinSet(): void {
  webStorage()?.removeItem(skinStorageKey);
}

export function defaultSkinImage(): SkinImage | null {
  return loadSkinSet()?.states.default ?? null;
}

export function pickSkinImage(set: SkinSet | null, state: PetState): SkinImage | null {
  if (!set) return null;
  return set.states[state] ?? set.states.default ?? null;
}

/** Only a change of the skin key, or a clear() of the whole storage (key null), can change the set. */
export function isSkinStorageEvent(event: Pick<StorageEvent, "key">): boolean {
  return event.key === null || event.key === skinStorageKey;
}
