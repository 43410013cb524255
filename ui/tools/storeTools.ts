// The skills that only change the client store: long-term memories, the pomodoro timer and
// to-dos. They call store actions and cannot fail.
import { memoryKindLabels } from "../ai/persona";
import type { MemoryItem, MemoryKind, PomodoroState } from "../state/types";
import { formatDue, isQuestion, parseTimeExpression, todoIntent } from "../todos/timeExpression";
import type { ToolContext, ToolResult } from "./toolRouter";

const memoryListRequest = /(你记得什么|记忆列表|长期记忆|你都记住了什么)/u;
// A question about memory goes on to the other skills and to the AI.
const memoryQuestion = /(记住了?吗|记住没有|记住没|还记得|你记得)/u;
const rememberRequest = /(?:请你|帮我|以后|你要)?记住(?:一下)?[：:，, ]*(.+)$/u;
const noContent = /^(吗|嘛|么|没有|没|了吗|了没)[？?。!！]*$/u;

const memoryKindRules: ReadonlyArray<[RegExp, MemoryKind]> = [
  [/(你|Nibbo).*(性格|说话|语气|温柔|俏皮|专业|冷静|可爱)/u, "personality"],
  [/(朋友|伙伴|陪伴|关系|称呼|叫我)/u, "relationship"],
  [/(目标|计划|想要|希望|正在做|以后要)/u, "goal"],
  [/(喜欢|不喜欢|偏好|习惯你|回答.*方式)/u, "preference"],
  [/(每天|经常|通常|习惯)/u, "habit"],
];

export function classifyMemoryKind(text: string): MemoryKind {
  return memoryKindRules.find(([pattern]) => pattern.test(text))?.[1] ?? "note";
}

export function memoryListReply(memories: readonly MemoryItem[]): string {
  if (memories.length === 0) return "";
  const lines = memories.slice(0, 12).map((m, i) => `${i + 1}. [${memoryKindLabels[m.kind] ?? m.kind}] ${m.content}`);
  return ["我目前记住了这些：", ...lines].join("\n");
}

export function runMemoryTool(text: string, context: ToolContext): ToolResult {
  if (memoryListRequest.test(text)) {
    return { handled: true, name: "memory.list", reply: memoryListReply(context.memories) || "目前还没有长期记忆。" };
  }
  if (memoryQuestion.test(text)) return { handled: false };
  const content = rememberRequest.exec(text)?.[1].trim() ?? "";
  if (content === "" || noContent.test(content)) return { handled: false };
  context.addMemory(content, classifyMemoryKind(content), 1);
  return { handled: true, name: "memory.add", reply: `我记住了：${content}`, petEvent: "新的长期记忆已保存", exp: 2 };
}

export type PomodoroIntent = "start" | "pause" | "resume" | "reset" | "status";

const pomodoroIntents: ReadonlyArray<[RegExp, PomodoroIntent]> = [
  [/(开始|启动|进入|来一个|开一个)/u, "start"],
  [/(暂停|停一下|先停|暂停一下)/u, "pause"],
  [/(继续|恢复|接着|接着来)/u, "resume"],
  [/(重置|清零|取消|结束)/u, "reset"],
  [/(状态|还剩|多久|进度)/u, "status"],
];

export function pomodoroIntent(text: string): PomodoroIntent | undefined {
  const lower = text.trim().toLowerCase();
  if (!/(番茄|专注|休息|pomodoro)/iu.test(lower)) return undefined;
  return pomodoroIntents.find(([pattern]) => pattern.test(lower))?.[1];
}

export function pomodoroStatusText(timer: PomodoroState): string {
  if (timer.phase === "idle") return `番茄钟未开始，今天已完成 ${timer.round} 个番茄。`;
  const minutes = Math.ceil(timer.seconds / 60);
  const what = timer.phase === "focus" ? (timer.running ? "正在专注中" : "专注已暂停") : timer.running ? "正在休息中" : "休息已暂停";
  return `${what}，还剩约 ${minutes} 分钟。`;
}

function pomodoroReply(intent: PomodoroIntent, context: ToolContext): string {
  const timer = context.pomodoro;
  const state = timer.phase === "idle" ? "idle" : timer.running ? "running" : "paused";
  switch (intent) {
    case "start":
      context.startPomodoro();
      return "好，已开始 25 分钟专注。";
    case "pause":
      if (state === "idle") return "番茄钟还没有开始哦。";
      if (state === "paused") return "番茄钟已经是暂停状态。";
      context.pausePomodoro();
      return "好，番茄钟已暂停。";
    case "resume":
      if (state === "running") return "番茄钟正在运行中。";
      if (state === "idle") {
        context.startPomodoro();
        return "好，已开始新的 25 分钟专注。";
      }
      // Pausing a paused timer runs it again.
      context.pausePomodoro();
      return "好，继续刚才的番茄钟。";
    case "reset":
      context.resetPomodoro();
      return "好，番茄钟已重置。";
    case "status":
      return pomodoroStatusText(timer);
  }
}

export function runPomodoroTool(text: string, context: ToolContext): ToolResult {
  const intent = pomodoroIntent(text);
  if (!intent) return { handled: false };
  const reply = pomodoroReply(intent, context);
  return { handled: true, name: "pomodoro.control", reply, openTab: "pomodoro", petEvent: reply, exp: 2 };
}

const todoListRequest = /(有哪些|查看|显示|列出).*(待办|任务|提醒)/u;

export function runTodoTool(text: string, context: ToolContext): ToolResult {
  if (todoListRequest.test(text)) {
    const open = context.todos.filter((todo) => !todo.done);
    const lines = open.slice(0, 8).map((todo, i) => {
      const due = todo.dueAt ? `（${formatDue(todo.dueAt)}）` : "";
      return `${i + 1}. ${todo.text}${due}`;
    });
    const reply = lines.length === 0 ? "当前没有未完成待办。" : ["当前未完成待办：", ...lines].join("\n");
    return { handled: true, name: "todo.list", reply, openTab: "todo" };
  }
  const parsed = parseTimeExpression(text);
  // A day word alone is no request ("今天有点累", "明天天气怎么样"): without words that ask for
  // a to-do, only a time of day or a span from now that is not part of a question makes one.
  if (!todoIntent(text) && (parsed.dueAt === undefined || isQuestion(text))) return { handled: false };
  context.addTodo(parsed.text, parsed.dueAt);
  const due = parsed.dueAt !== undefined ? `，提醒时间：${formatDue(parsed.dueAt)}` : "";
  return {
    handled: true,
    name: "todo.add",
    reply: `好，已添加待办：「${parsed.text}」${due}`,
    openTab: "todo",
    petEvent: "收到，待办已经记好啦",
    exp: 4,
  };
}
