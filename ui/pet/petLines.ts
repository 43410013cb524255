// What the pet shows and says: its state, its mood by the hour, and the one-line AI reply to a
// click with the prompt that asks for it.
import { memoryPromptBlock } from "../ai/systemPrompt";
import type { AppSettings, MemoryItem, PetStats, PomodoroState, TodoItem } from "../state/types";
import { collapseWhitespace } from "../state/values";
import { formatDue } from "../todos/formatDue";
import type { PetState } from "./skins";
import { cutText } from "../state/textCut";

export const idleAnimations = ["bob", "tilt", "breathe"] as const;
export type IdleAnimation = (typeof idleAnimations)[number];

export const thinkingLine = "我想一下…";
export const fallbackLine = "我在这里陪着你。";
const maxLineUnits = 48;
const relationListSize = 6;

export interface PetStateInput {
  loading: boolean;
  pomodoroRunning: boolean;
  alert: boolean;
  clicked: boolean;
  mood: number;
  hour: number;
}

function isNight(hour: number): boolean {
  return hour >= 23 || hour < 6;
}

export function petStateOf(s: PetStateInput): PetState {
  if (s.loading || s.pomodoroRunning) return "busy";
  if (s.alert) return "alert";
  if (s.clicked || s.mood > 85) return "happy";
  if (s.mood <= 30 || isNight(s.hour)) return "sleepy";
  return "default";
}

/** The mood the view sets when it mounts at this hour, or null when the hour changes nothing. */
export function moodAtMount(mood: number, hour: number): number | null {
  if (isNight(hour)) return Math.max(mood - 8, 20);
  if (hour >= 9 && hour <= 18) return Math.min(mood + 5, 100);
  return null;
}

const edgeMarks = /^["“”'「」]+|["“”'「」]+$/g;

/**
 * The reply as one bubble line. The cut keeps 48 code units but never half a surrogate pair:
 * a lone surrogate is not valid text and the bridge refuses it.
 */
export function sanitisePetLine(text: string): string {
  const line = collapseWhitespace(text.replace(edgeMarks, ""));
  return cutText(line, maxLineUnits);
}

const minuteMs = 60_000;

export function dueInText(due: number, now: number = Date.now()): string {
  const minutes = Math.max(1, Math.round((due - now) / minuteMs));
  if (minutes < 60) return `${minutes} 分钟后`;
  const hours = Math.round(minutes / 60);
  if (hours < 24) return `${hours} 小时后`;
  return formatDue(due);
}

export function minutesLeftText(seconds: number): string {
  return `${Math.ceil(seconds / 60)} 分钟`;
}

function twoDigits(n: number): string {
  return String(n).padStart(2, "0");
}

/** "2025/1/5 04:03:07", built by hand because the engines' zh-CN forms differ. */
export function localDateTimeText(t: number): string {
  const d = new Date(t);
  return `${d.getFullYear()}/${d.getMonth() + 1}/${d.getDate()} ${twoDigits(d.getHours())}:${twoDigits(d.getMinutes())}:${twoDigits(d.getSeconds())}`;
}

export interface PetPromptInput {
  todos: readonly TodoItem[];
  petStats: PetStats;
  settings: Pick<AppSettings, "petName" | "personality" | "city">;
  pomodoro: PomodoroState;
  memories: readonly MemoryItem[];
}

function relationList(memories: readonly MemoryItem[]): string {
  const chosen = memories.filter((m) => m.kind === "personality" || m.kind === "relationship").slice(0, relationListSize);
  return chosen.length === 0 ? "无" : chosen.map((m) => `- ${m.content}`).join("\n");
}

function todoLine(todos: readonly TodoItem[], now: number): string {
  const open = todos.filter((t) => !t.done);
  const overdue = open.filter((t) => t.dueAt !== undefined && t.dueAt < now).length;
  let next: TodoItem | undefined;
  for (const t of open) {
    if (t.dueAt === undefined || t.dueAt < now) continue;
    if (!next || t.dueAt < next.dueAt!) next = t;
  }
  const nextText = next ? `${next.text}，${dueInText(next.dueAt!, now)}` : "无";
  return `待办：未完成 ${open.length} 个，过期 ${overdue} 个，即将到期：${nextText}`;
}

export function petClickPrompt(input: PetPromptInput, now: number = Date.now()): string {
  const { petStats: stats, settings, pomodoro } = input;
  return [
    `你是Pebblo「${settings.petName || "Nibbo"}」，正在被用户点击互动。`,
    "请生成一句会显示在Pebblo气泡里的中文短句。",
    "要求：自然、亲近、像Pebblo主动说话；不要解释；不要 Markdown；不要超过 28 个汉字；不要提到你是 AI。",
    `Pebblo人设与关系记忆：\n${relationList(input.memories)}`,
    memoryPromptBlock(input.memories),
    `用户设定风格：${settings.personality}`,
    `当前时间：${localDateTimeText(now)}`,
    `所在地设置：${settings.city || "未设置"}`,
    `心情：${stats.mood}/100，好感度：${stats.affection}/100，等级：Lv.${stats.level}`,
    todoLine(input.todos, now),
    `番茄钟：${pomodoro.phase} / ${pomodoro.running ? "运行中" : "暂停"} / 剩余 ${minutesLeftText(pomodoro.seconds)}`,
  ].join("\n");
}

/** The settings for the click's reply: a short answer, asked for whole. */
export function petLineSettings(settings: AppSettings): AppSettings {
  return { ...settings, maxTokens: Math.min(settings.maxTokens, 80), streamOutput: false };
}
