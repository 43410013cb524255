// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setBridgeForTests } from "../app/bridge";
import { initialState } from "../state/createStore";
import { useAppStore } from "../state/store";
import type { TodoItem } from "../state/types";
import { ReminderRunner } from "./ReminderRunner";
import { reminderScheduler } from "./reminderScheduler";
import { installNotification, installShell, type Permission } from "./testing/fakeNotification";

const start = new Date(2025, 4, 14, 16, 30, 12).getTime();
const minute = 60_000;
const title = "Pebblo提醒 🔔";

const state = () => useAppStore.getState();
const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const flush = () => act(async () => {});

function todo(id: string, text: string, dueIn: number | undefined, extra: Partial<TodoItem> = {}): TodoItem {
  return {
    id,
    text,
    done: false,
    ...(dueIn === undefined ? {} : { dueAt: start + dueIn }),
    createdAt: start - 60 * minute,
    ...extra,
  };
}

/** Every change of the store, named by what it touched, in order. */
let changes: string[];
let stopWatching = () => {};
let shown: Array<{ title: string; options: unknown }>;

function watchStore() {
  changes = [];
  stopWatching = useAppStore.subscribe((now, before) => {
    if (now.todos !== before.todos) changes.push("todos");
    if (now.petEvent !== before.petEvent && now.petEvent) changes.push(`event ${now.petEvent.message}`);
    if (now.petStats.exp !== before.petStats.exp) changes.push(`exp +${now.petStats.exp - before.petStats.exp}`);
  });
}

function bodies(): string[] {
  return shown.map((n) => {
    expect(n.title).toBe(title);
    return (n.options as { body: string }).body;
  });
}

const notified = () => state().todos.filter((t) => t.notifiedAt).map((t) => t.id);
const events = () => changes.filter((c) => c.startsWith("event"));
const exp = () => state().petStats.exp;

/** The pet window: the real store over jsdom's in-memory storage, with the runner mounted. */
async function mount(todos: TodoItem[], { notifications = true, permission = "default" as Permission } = {}) {
  useAppStore.setState({ todos, settings: { ...state().settings, enableNotification: notifications } });
  ({ shown } = installNotification(permission));
  watchStore();
  const view = render(<ReminderRunner />);
  await flush();
  return view;
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(start);
  localStorage.clear();
  useAppStore.setState({ ...initialState() });
  installShell(async () => true);
});

afterEach(() => {
  stopWatching();
  cleanup();
  reminderScheduler.cancelAll();
  setBridgeForTests(null);
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("ReminderRunner", () => {
  it.each<[string, TodoItem[], string[], string[]]>([
    // name, to-dos at mount, notification bodies, to-dos marked
    [
      "two overdue: one summary for both",
      [todo("a", "A", -2 * minute), todo("x", "later", 5 * minute), todo("b", "B", -minute)],
      ["有 2 个待办已到时间，先看看「A」？"],
      ["a", "b"],
    ],
    ["one overdue: its text", [todo("a", "喝水", -minute)], ["喝水"], ["a"]],
    ["due exactly now: caught up, not scheduled", [todo("a", "喝水", 0)], ["喝水"], ["a"]],
    ["a notifiedAt of 0 is not notified", [todo("a", "喝水", -minute, { notifiedAt: 0 })], ["喝水"], ["a"]],
    [
      "done, notified, or without a due time: left alone",
      [
        todo("a", "A", -minute, { done: true }),
        todo("b", "B", -minute, { notifiedAt: start - minute }),
        todo("c", "C", undefined),
        todo("d", "D", -minute, { dueAt: 0 }),
      ],
      [],
      ["b"],
    ],
  ])("at mount, %s", async (_name, todos, expectedBodies, marked) => {
    const caughtUp = expectedBodies.length > 0;
    await mount(todos);
    expect(bodies()).toEqual(expectedBodies);
    expect(notified()).toEqual(marked);
    expect(events()).toEqual(caughtUp ? ["event 有待办到时间啦"] : []);
    expect(exp()).toBe(caughtUp ? 2 : 0);
    // However many are overdue, the list is written once.
    expect(changes.filter((c) => c === "todos")).toHaveLength(caughtUp ? 1 : 0);
    expect([...reminderScheduler.timers.keys()]).toEqual(todos.filter((t) => t.id === "x").map((t) => t.id));
  });

  it("with notifications off notifies and marks nothing, and catches every overdue one up once they are on", async () => {
    await mount([todo("a", "A", -2 * minute), todo("b", "B", -minute), todo("c", "C", minute)], { notifications: false });
    await advance(5 * minute);
    expect(bodies()).toEqual([]);
    expect(notified()).toEqual([]);
    expect(reminderScheduler.timers.size).toBe(0);

    act(() => state().updateSettings({ enableNotification: true }));
    await flush();
    expect(bodies()).toEqual(["有 3 个待办已到时间，先看看「A」？"]);
    expect(notified()).toEqual(["a", "b", "c"]);
    expect(exp()).toBe(2);
  });

  it("a firing timer marks the to-do, raises the event and grants the experience, in this order", async () => {
    await mount([todo("a", "开会", 10 * minute)]);
    await advance(10 * minute - 1);
    expect(bodies()).toEqual([]);
    changes.length = 0;
    await advance(1);
    expect(bodies()).toEqual(["开会"]);
    expect(changes).toEqual(["todos", "event 有待办到时间啦", "exp +2"]);
    expect(reminderScheduler.timers.size).toBe(0);
  });

  it.each<[string, () => void, number, string[]]>([
    // name, what the user does one minute in, minutes waited after, bodies shown
    ["ticked off before its time: never notified", () => state().toggleTodo("a"), 30, []],
    ["removed before its time: never notified", () => state().removeTodo("a"), 30, []],
  ])("%s", async (_name, change, wait, expectedBodies) => {
    await mount([todo("a", "开会", 5 * minute)]);
    await advance(minute);
    act(change);
    await advance(wait * minute);
    expect(bodies()).toEqual(expectedBodies);
  });

  it("a snoozed to-do is notified 10 minutes after the snooze", async () => {
    await mount([todo("a", "开会", -5 * minute, { notifiedAt: start - 5 * minute })]);
    await advance(3 * minute);
    act(() => state().snoozeTodo("a", 10));
    await advance(10 * minute - 1);
    expect(bodies()).toEqual([]);
    await advance(1);
    expect(bodies()).toEqual(["开会"]);
    expect(notified()).toEqual(["a"]);
  });

  it("a to-do turned back to not done after its time, never notified, is caught up at once", async () => {
    await mount([todo("a", "开会", -5 * minute, { done: true })]);
    expect(bodies()).toEqual([]);
    act(() => state().toggleTodo("a"));
    await flush();
    expect(bodies()).toEqual(["开会"]);
    expect(notified()).toEqual(["a"]);
  });

  it("a refused permission still marks, raises the event and grants the experience", async () => {
    await mount([todo("a", "A", -minute), todo("b", "B", minute)], { permission: "denied" });
    await advance(minute);
    expect(bodies()).toEqual([]);
    expect(notified()).toEqual(["a", "b"]);
    expect(events()).toEqual(["event 有待办到时间啦", "event 有待办到时间啦"]);
    expect(exp()).toBe(4);
  });

  it("a re-plan while a timer's notification is out notifies once and grants the experience once", async () => {
    // The shell answers every permission query asked so far at once.
    const waiting: Array<(allowed: boolean) => void> = [];
    const answer = (allowed: boolean) => waiting.splice(0).forEach((resolve) => resolve(allowed));
    installShell(() => new Promise((resolve) => waiting.push(resolve)));
    await mount([todo("a", "开会", minute)]);
    await advance(minute);
    // Another window wrote meanwhile: the re-read replaces the list with an equal one.
    act(() => useAppStore.setState({ todos: [...state().todos] }));
    await flush();
    expect(bodies()).toEqual([]);
    answer(true);
    await flush();
    act(() => useAppStore.setState({ todos: [...state().todos] }));
    await flush();
    expect(bodies()).toEqual(["开会"]);
    expect(notified()).toEqual(["a"]);
    expect(exp()).toBe(2);
  });

  it("a failed notification of a timer leaves the to-do to the next re-plan, which catches it up", async () => {
    installShell(async () => Promise.reject("通知服务不可用"));
    await mount([todo("a", "开会", minute)]);
    await advance(minute);
    expect(bodies()).toEqual([]);
    expect(notified()).toEqual([]);
    expect(exp()).toBe(0);

    installShell(async () => true);
    act(() => useAppStore.setState({ todos: [...state().todos] }));
    await flush();
    expect(bodies()).toEqual(["开会"]);
    expect(notified()).toEqual(["a"]);
    expect(exp()).toBe(2);
  });

  it("a catch-up whose display fails marks nothing; once the desktop takes one, it is marked once", async () => {
    installShell(async () => true, () => "显示通知失败：没有通知服务");
    await mount([todo("a", "开会", minute)]);
    await advance(minute);
    // Other windows keep writing meanwhile: each re-read re-plans and catches the to-do up again.
    for (let i = 0; i < 2; i++) {
      act(() => useAppStore.setState({ todos: [...state().todos] }));
      await flush();
    }
    expect(bodies()).toEqual(["开会", "开会", "开会"]);
    expect(notified()).toEqual([]);
    expect(exp()).toBe(0);

    installShell(async () => true);
    act(() => useAppStore.setState({ todos: [...state().todos] }));
    await flush();
    act(() => useAppStore.setState({ todos: [...state().todos] }));
    await flush();
    expect(bodies()).toHaveLength(4);
    expect(notified()).toEqual(["a"]);
    expect(events()).toEqual(["event 有待办到时间啦"]);
    expect(exp()).toBe(2);
  });

  it.each<[string, () => void, string[], number]>([
    // name, what happens while the catch-up's notification is out, to-dos marked, experience
    ["an equal list read again", () => useAppStore.setState({ todos: [...state().todos] }), ["a"], 2],
    ["the to-do snoozed", () => state().snoozeTodo("a", 10), [], 0],
  ])("while a catch-up is out, %s: shown once, and marked only as planned then", async (_name, meanwhile, marked, gained) => {
    const waiting: Array<(allowed: boolean) => void> = [];
    installShell(() => new Promise((resolve) => waiting.push(resolve)));
    await mount([todo("a", "开会", -minute)]);
    act(meanwhile);
    await flush();
    waiting.splice(0).forEach((resolve) => resolve(true));
    await flush();
    expect(bodies()).toEqual(["开会"]);
    expect(notified()).toEqual(marked);
    expect(exp()).toBe(gained);
  });

  it("drops every timer when it unmounts", async () => {
    const view = await mount([todo("a", "A", minute), todo("b", "B", 2 * minute)]);
    expect(reminderScheduler.timers.size).toBe(2);
    view.unmount();
    expect(reminderScheduler.timers.size).toBe(0);
    await advance(5 * minute);
    expect(bodies()).toEqual([]);
  });
});
