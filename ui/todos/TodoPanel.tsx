// The dialog's to-do tab: a line that reads a time from the text or takes one from the time
// field, the filters and the list. Reminders themselves are the pet window's.
import { useEffect, useRef, useState, type CSSProperties, type KeyboardEvent } from "react";
import { useAppStore } from "../state/store";
import { formatTodoDue } from "./formatDue";
import { parseTimeExpression } from "./timeExpression";
import { TodoRow } from "./TodoRow";
import { useRowsInReach } from "./useRowsInReach";
import { colorWithAlpha } from "../app/colorAlpha";
import { textFontFamily } from "../app/textFont";

type Filter = "all" | "active" | "done";

const filters: Array<[Filter, string]> = [
  ["all", "全部"],
  ["active", "未完成"],
  ["done", "已完成"],
];

const ink = "#1a1a2e";

// An empty time input shows the web view's sample time ("12:30" in grey), which reads like a set
// one. While empty and not being edited, its fields are hidden under a word that is no time (on
// a white ground of its own, for a web view whose fields the first rule does not reach).
const timeFieldSheet = `
.todo-time-field[data-empty]:not(:focus)::-webkit-datetime-edit { opacity: 0; }
.todo-time-hint { display: none; position: absolute; left: 3px; top: 50%; transform: translateY(-50%);
  font-size: 11px; color: #bbb; background: #fff; pointer-events: none; white-space: nowrap; }
.todo-time-field[data-empty]:not(:focus) + .todo-time-hint { display: block; }
`;
const hintMs = 2600;

/** Today at the field's hour and minute, or tomorrow when that is not after now. */
export function dueFromTimeField(value: string, now: number): number | undefined {
  const match = /^(\d{1,2}):(\d{2})/.exec(value);
  if (!match) return undefined;
  const due = new Date(now);
  due.setHours(Number(match[1]), Number(match[2]), 0, 0);
  if (due.getTime() <= now) due.setDate(due.getDate() + 1);
  return due.getTime();
}

function filterButton(selected: boolean, color: string): CSSProperties {
  return {
    fontSize: 11,
    padding: "3px 9px",
    borderRadius: 6,
    border: `0.5px solid ${selected ? color : "rgba(0,0,0,0.1)"}`,
    background: selected ? colorWithAlpha(color, "18") : "none",
    color: selected ? color : "#888",
    fontWeight: selected ? 600 : 400,
    cursor: "pointer",
  };
}

export function TodoPanel() {
  const todos = useAppStore((s) => s.todos);
  const color = useAppStore((s) => s.settings.themeColor);
  const addTodo = useAppStore((s) => s.addTodo);
  const removeTodo = useAppStore((s) => s.removeTodo);
  const [text, setText] = useState("");
  const [time, setTime] = useState("");
  const [filter, setFilter] = useState<Filter>("all");
  const [hint, setHint] = useState("");
  const hintTimers = useRef(new Set<ReturnType<typeof setTimeout>>());

  useEffect(() => {
    const timers = hintTimers.current;
    return () => {
      for (const timer of timers) clearTimeout(timer);
      timers.clear();
    };
  }, []);

  const trimmed = text.trim();
  const now = Date.now();
  const open = todos.filter((t) => !t.done).length;
  const shown = todos.filter((t) => (filter === "all" ? true : filter === "done" ? t.done : !t.done));
  const hasDone = todos.some((t) => t.done);
  const reach = useRowsInReach(shown.length);

  const showHint = (message: string) => {
    setHint(message);
    // Each add keeps its own timer; the first to run out clears whatever hint is shown then.
    const timer = setTimeout(() => {
      hintTimers.current.delete(timer);
      setHint("");
    }, hintMs);
    hintTimers.current.add(timer);
  };

  const add = () => {
    if (!trimmed) return;
    const fieldDue = dueFromTimeField(time, Date.now());
    if (fieldDue !== undefined) {
      addTodo(trimmed, fieldDue);
    } else {
      const parsed = parseTimeExpression(trimmed);
      if (parsed.matched && parsed.dueAt !== undefined) showHint(`已识别提醒时间：${formatTodoDue(parsed.dueAt)}`);
      addTodo(parsed.text, parsed.dueAt);
    }
    setText("");
    setTime("");
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key !== "Enter") return;
    // Enter also confirms a word of a Chinese input method; that never adds a to-do.
    if (e.nativeEvent.isComposing || e.keyCode === 229) return;
    e.preventDefault();
    add();
  };

  return (
    <div data-testid="todo-panel" style={{ fontFamily: textFontFamily }}>
      <style>{timeFieldSheet}</style>
      <div style={{ display: "flex", alignItems: "center", marginBottom: 12 }}>
        <span style={{ fontSize: 13, fontWeight: 600, color: ink }}>待办事项</span>
        {open > 0 ? (
          <span
            data-testid="todo-open-count"
            style={{
              marginLeft: 6,
              fontSize: 11,
              fontWeight: 700,
              color: "#fff",
              background: color,
              borderRadius: 10,
              padding: "1px 7px",
            }}
          >
            {open}
          </span>
        ) : null}
        <div style={{ marginLeft: "auto", display: "flex", gap: 4 }}>
          {filters.map(([value, label]) => (
            <button
              key={value}
              type="button"
              aria-pressed={filter === value}
              onClick={() => setFilter(value)}
              style={filterButton(filter === value, color)}
            >
              {label}
            </button>
          ))}
        </div>
      </div>

      <div
        style={{
          display: "flex",
          alignItems: "center",
          gap: 6,
          padding: "8px 10px",
          marginBottom: 12,
          background: "rgba(0,0,0,0.03)",
          borderRadius: 10,
          border: "0.5px solid rgba(0,0,0,0.06)",
        }}
      >
        <input
          type="text"
          value={text}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={onKeyDown}
          placeholder="添加待办… 例如：明天下午三点提醒我交报告"
          style={{
            flex: 1,
            minWidth: 0,
            fontSize: 13,
            color: ink,
            border: "none",
            background: "none",
            outline: "none",
            padding: 0,
            fontFamily: "inherit",
          }}
        />
        <span style={{ position: "relative", display: "inline-flex", flexShrink: 0 }}>
          <input
            type="time"
            className="todo-time-field"
            data-empty={time === "" ? "" : undefined}
            value={time}
            onChange={(e) => setTime(e.target.value)}
            title="设置提醒时间"
            aria-label="设置提醒时间"
            style={{ width: 70, fontSize: 12, color: "#888", fontFamily: "inherit" }}
          />
          <span aria-hidden className="todo-time-hint">
            提醒时间
          </span>
        </span>
        <button
          type="button"
          onClick={add}
          disabled={!trimmed}
          aria-label="添加待办"
          style={{
            fontSize: 13,
            fontWeight: 600,
            color: "#fff",
            padding: "4px 12px",
            borderRadius: 7,
            border: "none",
            background: trimmed ? color : "#ddd",
            transition: "background 0.2s",
            cursor: trimmed ? "pointer" : "default",
          }}
        >
          +
        </button>
      </div>

      {hint ? (
        <div data-testid="todo-hint" style={{ fontSize: 11, color, lineHeight: 1.5, marginTop: -6, marginBottom: 10 }}>
          {hint}
        </div>
      ) : null}

      <div data-testid="todo-list" onScroll={reach.onScroll} style={{ display: "flex", flexDirection: "column", gap: 5, maxHeight: 300, overflowY: "auto" }}>
        {shown.length === 0 ? (
          <div style={{ textAlign: "center", color: "#ccc", fontSize: 13, padding: "24px 0" }}>
            {filter === "done" ? "还没有完成的任务" : "暂无待办，休息一下～ 🎉"}
          </div>
        ) : (
          shown.slice(0, reach.count).map((t) => <TodoRow key={t.id} todo={t} now={now} color={color} />)
        )}
      </div>

      {hasDone ? (
        <div style={{ textAlign: "right", marginTop: 10 }}>
          <button
            type="button"
            onClick={() => {
              for (const t of todos) if (t.done) removeTodo(t.id);
            }}
            style={{ fontSize: 11, color: "#bbb", border: "none", background: "none", cursor: "pointer", padding: 0 }}
          >
            清除已完成
          </button>
        </div>
      ) : null}
    </div>
  );
}
