// @vitest-environment jsdom
// The window's own module graph: the store reads the stored state when its module runs, and
// another window's write that lands before any view has mounted must still reach it.
import { afterEach, expect, it, vi } from "vitest";
import { setBridgeForTests, type PebbloShell } from "../app/bridge";

const shell: PebbloShell = { invoke: async () => null, listen: async () => () => {} };

afterEach(() => {
  setBridgeForTests(null);
  localStorage.clear();
  vi.resetModules();
});

function todoTexts(raw: string | null): string[] {
  return JSON.parse(raw ?? "{}").state.todos.map((t: { text: string }) => t.text);
}

it("a write made elsewhere before any view mounts is not lost by this window's next write", async () => {
  setBridgeForTests(shell);
  vi.resetModules();
  const { useAppStore } = await import("./store");
  await import("./keySync");

  // Another window adds "A": it writes the whole state, and this window gets the event later.
  const { createAppStore } = await import("./createStore");
  const elsewhere = createAppStore({ storage: () => localStorage });
  elsewhere.getState().addTodo("A");
  const written = localStorage.getItem("pebblo-store");
  window.dispatchEvent(new StorageEvent("storage", { key: "pebblo-store", newValue: written }));
  await Promise.resolve();

  useAppStore.getState().addTodo("B");
  expect(useAppStore.getState().todos.map((t) => t.text)).toEqual(["A", "B"]);
  expect(todoTexts(localStorage.getItem("pebblo-store"))).toEqual(["A", "B"]);
});
