// The dialog's to-do tab in Chromium with a fake clock at Wednesday 14 May 2025 16:30:12 local
// time: adding by words or by the time field, the hint's lifetime, the marks, the buttons and
// the filters.
import assert from "node:assert/strict";
import { loadWithHeldClock } from "./heldClock.mjs";

const offsets = { "Asia/Shanghai": "+08:00", "America/Los_Angeles": "-07:00" };
const localNow = "2025-05-14T16:30:12";

/** The same local wall-clock time in the zone the context runs in. */
const at = (zone, local) => new Date(`${local}${offsets[zone]}`).getTime();

function seedStorage(blob) {
  if (!localStorage.getItem("pebblo-store")) localStorage.setItem("pebblo-store", blob);
}

// Every write of the store, as the number of to-dos it holds.
function countTodoWrites() {
  window.__todoWrites = [];
  const setItem = Storage.prototype.setItem;
  Storage.prototype.setItem = function (key, value) {
    if (key === "pebblo-store") window.__todoWrites.push(JSON.parse(value).state.todos.length);
    return setItem.call(this, key, value);
  };
}

async function openPanel({ page, url }, { zone = "Asia/Shanghai", todos = [] } = {}) {
  const now = at(zone, localNow);
  const blob = JSON.stringify({ version: 5, state: { todos, settings: { onboardingDone: true } } });
  await page.addInitScript(seedStorage, blob);
  await page.addInitScript(countTodoWrites);
  await loadWithHeldClock(page, now, () => page.goto(url("#/dialog")), () => page.getByTestId("dialog-window").isVisible());
  await page.getByRole("tab", { name: /待办/ }).click();
  await page.getByTestId("todo-panel").waitFor();
  return now;
}

const field = (page) => page.getByPlaceholder("添加待办… 例如：明天下午三点提醒我交报告");
const timeField = (page) => page.getByTitle("设置提醒时间");
const addButton = (page) => page.getByRole("button", { name: "添加待办" });
const hint = (page) => page.getByTestId("todo-hint");

/** Each row as its text, its due line (or null) and whether it offers the snooze. */
function rows(page) {
  return page.getByTestId("todo-row").evaluateAll((els) =>
    els.map((el) => ({
      text: el.querySelector('[data-testid="todo-text"]').textContent,
      due: el.querySelector('[data-testid="todo-due"]')?.textContent ?? null,
      dueColor: el.querySelector('[data-testid="todo-due"]') ? getComputedStyle(el.querySelector('[data-testid="todo-due"]')).color : null,
      snooze: [...el.querySelectorAll("button")].some((b) => b.textContent === "10 分钟后提醒"),
    })),
  );
}

const stored = (page) => page.evaluate(() => JSON.parse(localStorage.getItem("pebblo-store")).state.todos);

const addCases = [
  // text, time field, how, the row's text and due line, the hint (null: none)
  ["明天下午三点提醒我交报告", "", "click", "交报告", "🕐 5/15 15:00", "已识别提醒时间：5/15 15:00"],
  ["明天下午三点提醒我交报告", "09:00", "click", "明天下午三点提醒我交报告", "🕐 5/15 09:00", null],
  ["交报告", "16:30", "enter", "交报告", "🕐 5/15 16:30", null],
  ["明天交报告", "", "enter", "交报告", null, null],
  ["提醒我喝水", "", "click", "喝水", null, null],
  ["今晚8点提醒我看书", "", "enter", "看书", "🕐 5/14 20:00", "已识别提醒时间：5/14 20:00"],
  ["下周一9点开会", "", "click", "开会", "🕐 5/19 09:00", "已识别提醒时间：5/19 09:00"],
];

async function addsAsTyped(ctx, zone) {
  const { page } = ctx;
  await openPanel(ctx, { zone });
  for (const [text, time, how, rowText, due, hintText] of addCases) {
    const label = `${text} ${time}`;
    await field(page).fill(text);
    if (time) await timeField(page).fill(time);
    if (how === "click") await addButton(page).click();
    else await field(page).press("Enter");
    const last = (await rows(page)).at(-1);
    assert.deepEqual([last.text, last.due], [rowText, due], label);
    assert.equal(await field(page).inputValue(), "", label);
    assert.equal(await timeField(page).inputValue(), "", label);
    if (hintText === null) {
      assert.equal(await hint(page).count(), 0, label);
      continue;
    }
    assert.equal(await hint(page).textContent(), hintText, label);
    await page.clock.runFor(2599);
    assert.equal(await hint(page).textContent(), hintText, `${label}: at 2599 ms`);
    await page.clock.runFor(2);
    await hint(page).waitFor({ state: "detached" });
  }
  assert.equal((await stored(page)).length, addCases.length);
}

export async function addingByWordsOrTimeFieldInShanghai(ctx) {
  await addsAsTyped(ctx, "Asia/Shanghai");
}

export async function addingByWordsOrTimeFieldInLosAngeles(ctx) {
  await addsAsTyped(ctx, "America/Los_Angeles");
}
addingByWordsOrTimeFieldInLosAngeles.contextOptions = { timezoneId: "America/Los_Angeles" };

export async function theFirstHintTimerToRunOutEmptiesTheHintShown(ctx) {
  const { page } = ctx;
  await openPanel(ctx);
  await field(page).fill("今晚8点看书");
  await field(page).press("Enter");
  await page.clock.runFor(1000);
  await field(page).fill("明天下午三点交报告");
  await field(page).press("Enter");
  assert.equal(await hint(page).textContent(), "已识别提醒时间：5/15 15:00");
  // The first add's timer runs out 2600 ms after it, and takes the second hint with it.
  await page.clock.runFor(1599);
  assert.equal(await hint(page).count(), 1);
  await page.clock.runFor(2);
  await hint(page).waitFor({ state: "detached" });

  // Leaving the tab drops the panel with its pending timer; back on it, it starts afresh.
  await field(page).fill("今晚8点看书");
  await field(page).press("Enter");
  await page.getByRole("tab", { name: /养成/ }).click();
  await page.clock.runFor(3000);
  await page.getByRole("tab", { name: /待办/ }).click();
  assert.equal(await hint(page).count(), 0);
  assert.equal(await field(page).inputValue(), "");
}

export async function blankTextAndComposingEnterAddNothing(ctx) {
  const { page } = ctx;
  await openPanel(ctx);
  await field(page).fill("   ");
  assert.equal(await addButton(page).isDisabled(), true);
  await field(page).press("Enter");

  await field(page).fill("喝水");
  assert.equal(await addButton(page).isDisabled(), false);
  // Enter that confirms a word of an input method: flagged as composing, or with key code 229.
  for (const init of [{ key: "Enter", isComposing: true }, { key: "Enter", keyCode: 229 }]) {
    await field(page).evaluate((el, i) => el.dispatchEvent(new KeyboardEvent("keydown", { ...i, bubbles: true })), init);
  }
  assert.deepEqual(await stored(page), []);
  assert.equal(await field(page).inputValue(), "喝水");
}

export async function marksAndTheSnooze(ctx) {
  const { page } = ctx;
  const now = at("Asia/Shanghai", localNow);
  const today = (hhmm) => at("Asia/Shanghai", `2025-05-14T${hhmm}`);
  const base = { createdAt: now - 3_600_000 };
  await openPanel(ctx, {
    todos: [
      { id: "late", text: "交报告", done: false, dueAt: today("16:00:00"), ...base, notifiedAt: today("16:00:01") },
      { id: "now", text: "开会", done: false, dueAt: now, ...base },
      { id: "done", text: "买菜", done: true, dueAt: today("15:00:00"), ...base, notifiedAt: today("15:00:01") },
      { id: "zero", text: "喝水", done: false, dueAt: 0, ...base, notifiedAt: 0 },
    ],
  });
  assert.deepEqual(await rows(page), [
    { text: "交报告", due: "🕐 5/14 16:00 · 已过期 · 已提醒", dueColor: "rgb(231, 76, 60)", snooze: true },
    { text: "开会", due: "🕐 5/14 16:30", dueColor: "rgb(170, 170, 170)", snooze: false },
    { text: "买菜", due: "🕐 5/14 15:00", dueColor: "rgb(170, 170, 170)", snooze: false },
    { text: "喝水", due: null, dueColor: null, snooze: false },
  ]);
  assert.equal(await page.getByTestId("todo-open-count").textContent(), "3");

  await page.getByRole("button", { name: "10 分钟后提醒" }).click();
  assert.deepEqual((await rows(page))[0], { text: "交报告", due: "🕐 5/14 16:40", dueColor: "rgb(170, 170, 170)", snooze: false });
  const snoozed = (await stored(page)).find((t) => t.id === "late");
  assert.equal(snoozed.dueAt, now + 10 * 60_000);
  assert.equal(snoozed.notifiedAt, undefined);
}

export async function badgeFiltersAndClearingDone(ctx) {
  const { page } = ctx;
  const createdAt = at("Asia/Shanghai", localNow) - 60_000;
  const todo = (id, done) => ({ id, text: id, done, createdAt });
  await openPanel(ctx, { todos: [todo("一", false), todo("二", true), todo("三", false), todo("四", true), todo("五", false)] });
  const texts = async () => (await rows(page)).map((r) => r.text);
  const filter = (name) => page.getByRole("button", { name, exact: true }).click();

  assert.equal(await page.getByTestId("todo-open-count").textContent(), "3");
  await filter("未完成");
  assert.deepEqual(await texts(), ["一", "三", "五"]);
  await filter("已完成");
  assert.deepEqual(await texts(), ["二", "四"]);
  await filter("全部");
  assert.deepEqual(await texts(), ["一", "二", "三", "四", "五"]);

  await page.evaluate(() => (window.__todoWrites = []));
  await page.getByRole("button", { name: "清除已完成" }).click();
  assert.deepEqual(await texts(), ["一", "三", "五"]);
  // One removal a write: each done to-do went by a call of its own.
  assert.deepEqual(await page.evaluate(() => window.__todoWrites), [4, 3]);
  assert.equal(await page.getByRole("button", { name: "清除已完成" }).count(), 0);

  await filter("已完成");
  assert.equal(await page.getByText("还没有完成的任务").count(), 1);
  await filter("全部");
  for (let i = 0; i < 3; i++) await page.getByRole("checkbox", { name: "标记为已完成" }).first().click();
  assert.equal(await page.getByTestId("todo-open-count").count(), 0);
  await filter("未完成");
  assert.equal(await page.getByText("暂无待办，休息一下～ 🎉").count(), 1);
}

// Every test here reads local dates; they run in the zone of the program's users.
for (const test of [
  addingByWordsOrTimeFieldInShanghai,
  theFirstHintTimerToRunOutEmptiesTheHintShown,
  blankTextAndComposingEnterAddNothing,
  marksAndTheSnooze,
  badgeFiltersAndClearingDone,
]) {
  test.contextOptions = { timezoneId: "Asia/Shanghai" };
}

export async function theEmptyTimeFieldShowsNoSampleTime(ctx) {
  const { page } = ctx;
  await openPanel(ctx);
  const look = () =>
    timeField(page).evaluate((el) => ({
      value: el.value,
      hint: getComputedStyle(el.nextElementSibling).display !== "none" ? el.nextElementSibling.textContent : null,
    }));
  // The word lies over the field's own hidden fields (the browser's shadow parts, which no
  // script can read back).
  assert.deepEqual(await look(), { value: "", hint: "提醒时间" });
  // Being edited, the fields show; with a time set, the time shows.
  await timeField(page).focus();
  assert.deepEqual(await look(), { value: "", hint: null });
  await timeField(page).fill("09:30");
  await field(page).focus();
  assert.deepEqual(await look(), { value: "09:30", hint: null });
  await page.getByRole("tab", { name: /养成/ }).click();
  await page.getByRole("tab", { name: /待办/ }).click();
  assert.deepEqual(await look(), { value: "", hint: "提醒时间" });
}

export async function aLongListDrawsMoreRowsAsItIsScrolled(ctx) {
  const { page } = ctx;
  const createdAt = at("Asia/Shanghai", localNow) - 60_000;
  const todos = Array.from({ length: 250 }, (_, i) => ({ id: `t${i}`, text: `第 ${i + 1} 件`, done: false, createdAt }));
  await openPanel(ctx, { todos });
  const drawn = () => page.getByTestId("todo-row").count();
  assert.equal(await drawn(), 100);
  assert.equal(await page.getByTestId("todo-open-count").textContent(), "250");
  const list = page.getByTestId("todo-list");
  const toEnd = () => list.evaluate((el) => el.scrollTo({ top: el.scrollHeight }));
  await toEnd();
  await page.waitForFunction(() => document.querySelectorAll('[data-testid="todo-row"]').length === 200);
  await toEnd();
  await page.waitForFunction(() => document.querySelectorAll('[data-testid="todo-row"]').length === 250);
  assert.equal((await rows(page)).at(-1).text, "第 250 件");

  // The keyboard reaches the rows below the drawn ones too: the focus scrolls the list.
  await page.getByRole("tab", { name: /养成/ }).click();
  await page.getByRole("tab", { name: /待办/ }).click();
  await page.getByTestId("todo-panel").waitFor();
  assert.equal(await drawn(), 100);
  await page.getByRole("button", { name: "删除待办" }).nth(99).focus();
  await page.waitForFunction(() => document.querySelectorAll('[data-testid="todo-row"]').length === 200);
}

export async function theBadgeLeavesItsTabsIconInView({ page, url }) {
  const createdAt = at("Asia/Shanghai", localNow) - 60_000;
  const open = (n) => Array.from({ length: n }, (_, i) => ({ id: `t${i}`, text: `待办事项${i}`, done: false, createdAt }));
  const place = (shown) =>
    shown.evaluate(() => {
      const badge = document.querySelector('[data-testid="todo-badge"]');
      const tab = badge.closest('[role="tab"]');
      const [b, t, i] = [badge, tab, tab.firstElementChild].map((e) => e.getBoundingClientRect());
      return { text: badge.textContent, clear: b.left >= i.right - 0.5, toTabEnd: t.right - b.right, tab: t.width };
    });
  // The window's default and smallest widths, and a wide one. A short count keeps its place at
  // the tab's right; a long one moves out of the icon's way.
  for (const count of [3, 13333]) {
    const context = await page.context().browser().newContext();
    try {
      const shown = await context.newPage();
      await openPanel({ page: shown, url }, { todos: open(count) });
      for (const width of [360, 300, 520]) {
        await shown.setViewportSize({ width, height: 520 });
        const at = await place(shown);
        assert.ok(at.text === String(count) && at.clear, `${count} at ${width} px: ${JSON.stringify(at)}`);
        if (count < 10) assert.ok(Math.abs(at.toTabEnd - 0.12 * at.tab) < 0.5, `${count} at ${width} px: ${JSON.stringify(at)}`);
      }
    } finally {
      await context.close();
    }
  }
}
