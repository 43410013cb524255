// @vitest-environment jsdom
// Key sync across windows against a fake keyring behind a fake bridge: the native side
// answers credential commands one at a time in arrival order, as the program does.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setBridgeForTests, type PebbloShell } from "../app/bridge";
import { apiKeyName, emitStoreUpdated, readSecret, storeSecret } from "./apiKeys";
import { createAppStore, type AppStoreHook } from "./createStore";
import { createWindowKeys, type WindowKeys } from "./keysWindow";
import { createStorageProblems } from "./storageProblem";
import { SharedStorage } from "./testing/fakeStorage";
import type { AppSettings } from "./types";

const storeKey = "pebblo-store";
const defaultName = apiKeyName("default-ai-profile");

interface Call {
  name: string;
  args: Record<string, unknown>;
}

/** The keyring and the command bridge of the program, shared by every window of a test. */
class FakeProgram {
  readonly items = new Map<string, string>();
  readonly calls: Call[] = [];
  /** Every value the keyring held for a name, in order; `null` for a removal. */
  readonly history: [string, string | null][] = [];
  failing: Record<string, string> = {};
  holding = false;
  private queue: (() => void)[] = [];
  private busy = 0;
  readonly storeUpdated: (() => void)[] = [];

  readonly shell: PebbloShell = {
    invoke: (name, args) => {
      this.calls.push({ name, args });
      return new Promise((resolve, reject) => {
        this.busy++;
        this.queue.push(() => {
          this.busy--;
          const failure = this.failing[name];
          if (failure) return reject(failure);
          resolve(this.answer(name, args));
        });
        if (!this.holding) this.pump();
      });
    },
    listen: async () => () => {},
  };

  private answer(name: string, args: Record<string, unknown>): unknown {
    const key = `pebblo/${String(args.key)}`;
    switch (name) {
      case "set_secret":
        this.items.set(key, String(args.value));
        this.history.push([key, String(args.value)]);
        return null;
      case "delete_secret":
        this.items.delete(key);
        this.history.push([key, null]);
        return null;
      case "get_secret":
        return this.items.get(key) ?? null;
      case "emit_store_updated":
        // Broadcast after the reply, like the program's event queue.
        setTimeout(() => this.storeUpdated.forEach((listener) => listener()), 0);
        return null;
      default:
        throw new Error(`unexpected command ${name}`);
    }
  }

  /** Answers what is queued, in arrival order, each on a task of its own. */
  pump(): void {
    const next = this.queue.shift();
    if (!next) return;
    setTimeout(() => {
      next();
      this.pump();
    }, 0);
  }
  release(): void {
    this.holding = false;
    this.pump();
  }
  get pending(): number {
    return this.busy;
  }
  named(command: string): string[] {
    return this.calls.filter((c) => c.name === command).map((c) => String(c.args.key));
  }
}

interface Win {
  name: string;
  store: AppStoreHook;
  keys: WindowKeys;
  failures: unknown[];
}

let disk: SharedStorage;
let program: FakeProgram;
let consoleSpies: ReturnType<typeof vi.spyOn>[];

/**
 * A window as the program runs it: a storage event is followed by the key sync, and
 * "store-updated" makes the app root re-read and then reload the keys.
 */
function openWindow(name: string): Win {
  const win = { name, failures: [] } as unknown as Win;
  const failed = (error: unknown) => win.failures.push(error);
  const storage = disk.window(() => void win.keys.followStorage().catch(failed));
  win.store = createAppStore({ storage: () => storage, problems: createStorageProblems() });
  win.keys = createWindowKeys(win.store);
  program.storeUpdated.push(
    () => void win.keys
      .syncFromStorage()
      .then(() => win.keys.loadAllKeys())
      .catch(failed),
  );
  return win;
}

/** Every window mounted: each loads its keys once, as the app root does. */
async function openWindows(...names: string[]): Promise<Win[]> {
  const wins = names.map(openWindow);
  await Promise.all(wins.map((w) => w.keys.loadAllKeys()));
  return wins;
}

/** Until no command, storage event or timer of the test is left. */
async function quiet(): Promise<void> {
  for (let i = 0; i < 200; i++) {
    await new Promise((resolve) => setTimeout(resolve, 0));
    if (program.pending === 0 && disk.eventsPending === 0) {
      await new Promise((resolve) => setTimeout(resolve, 0));
      if (program.pending === 0 && disk.eventsPending === 0) return;
    }
  }
  throw new Error("never quiet");
}

/** The settings window's save, in the order the settings page runs it. */
async function save(win: Win, change: Partial<AppSettings>): Promise<void> {
  win.store.getState().updateSettings(change);
  await win.keys.deleteRemovedProfileKeys(win.store.getState().settings);
  await win.keys.writeAllKeys(win.store.getState().settings);
  emitStoreUpdated();
}

const keysOf = (win: Win) => {
  const s = win.store.getState().settings;
  return { flat: s.apiKey, profiles: s.aiProfiles.map((p) => p.apiKey) };
};

beforeEach(() => {
  disk = new SharedStorage();
  program = new FakeProgram();
  setBridgeForTests(program.shell);
  consoleSpies = (["log", "info", "warn", "error", "debug"] as const).map((level) =>
    vi.spyOn(console, level).mockImplementation(() => {}),
  );
});

afterEach(() => {
  // No key ever reaches web storage or the console.
  for (const value of disk.values.values()) expect(value).not.toMatch(/sk-/);
  for (const spy of consoleSpies) expect(JSON.stringify(spy.mock.calls)).not.toMatch(/sk-/);
  setBridgeForTests(null);
  vi.restoreAllMocks();
});

describe("the key commands", () => {
  it("names a profile's key and maps empty keys and missing credentials", async () => {
    expect(apiKeyName("default-ai-profile")).toBe("ai-profile:default-ai-profile:api-key");
    await storeSecret("n", "sk-1");
    await storeSecret("n", "");
    expect(await readSecret("n")).toBe("");
    expect(program.calls).toEqual([
      { name: "set_secret", args: { key: "n", value: "sk-1" } },
      { name: "delete_secret", args: { key: "n" } },
      { name: "get_secret", args: { key: "n" } },
    ]);
  });

  it("do nothing outside the program", async () => {
    setBridgeForTests(null);
    const [win] = [openWindow("pet")];
    win.store.getState().updateSettings({ apiKey: "sk-typed" });
    await storeSecret("n", "sk-1");
    expect(await readSecret("n")).toBe("");
    await win.keys.writeAllKeys(win.store.getState().settings);
    await win.keys.loadAllKeys();
    await win.keys.deleteAllProfileKeys(win.store.getState().settings);
    emitStoreUpdated();
    expect(program.calls).toEqual([]);
    expect(keysOf(win).flat).toBe("sk-typed");
  });
});

describe("writeAllKeys", () => {
  it("writes every profile at once, the active one falling back to the flat key, and deletes empty keys", async () => {
    const [win] = await openWindows("settings");
    win.store.getState().addAiProfile();
    const s = win.store.getState().settings;
    const [first, second] = s.aiProfiles;
    const settings: AppSettings = {
      ...s,
      apiKey: "sk-flat",
      activeAiProfileId: second.id,
      aiProfiles: [{ ...first, apiKey: "" }, { ...second, apiKey: "" }],
    };
    program.calls.length = 0;
    program.holding = true;
    const done = win.keys.writeAllKeys(settings);
    await Promise.resolve();
    // Both commands are out before either is answered, in list order.
    expect(program.calls).toEqual([
      { name: "delete_secret", args: { key: apiKeyName(first.id) } },
      { name: "set_secret", args: { key: apiKeyName(second.id), value: "sk-flat" } },
    ]);
    program.release();
    await done;
    expect(program.items).toEqual(new Map([[`pebblo/${apiKeyName(second.id)}`, "sk-flat"]]));
  });

  it("fails with the first rejection after every write has run", async () => {
    const [win] = await openWindows("settings");
    win.store.getState().addAiProfile();
    win.store.getState().updateSettings({ apiKey: "sk-2" });
    program.failing = { delete_secret: "删除系统凭据失败：5" };
    const settings = win.store.getState().settings;
    await expect(win.keys.writeAllKeys(settings)).rejects.toBe("删除系统凭据失败：5");
    expect(program.items.get(`pebblo/${apiKeyName(settings.aiProfiles[1].id)}`)).toBe("sk-2");
  });
});

describe("a save in the settings window", () => {
  it("reaches every window, and a window holding an old key never writes it back", async () => {
    const wins = await openWindows("pet", "dialog", "settings", "speech", "onboarding", "image-preview");
    const [, dialog, settings] = wins;
    await save(settings, { apiKey: "sk-A" });
    await quiet();
    for (const w of wins) expect(keysOf(w), w.name).toEqual({ flat: "sk-A", profiles: ["sk-A"] });
    expect(program.items.get(`pebblo/${defaultName}`)).toBe("sk-A");

    // The dialog still holds sk-A while the settings window saves sk-B.
    program.history.length = 0;
    await save(settings, { apiKey: "sk-B" });
    expect(keysOf(dialog).flat).toBe("sk-A");
    await quiet();
    for (const w of wins) expect(keysOf(w), w.name).toEqual({ flat: "sk-B", profiles: ["sk-B"] });
    expect(program.history).toEqual([[`pebblo/${defaultName}`, "sk-B"]]);
    for (const w of wins) expect(w.failures).toEqual([]);
  });

  it("a cleared key removes the credential and no later signal brings it back", async () => {
    const wins = await openWindows("pet", "dialog", "settings");
    const [pet, , settings] = wins;
    await save(settings, { apiKey: "sk-A" });
    await quiet();
    await save(settings, { apiKey: "" });
    await quiet();
    expect(program.items.has(`pebblo/${defaultName}`)).toBe(false);
    // Later changes in every window raise storage events everywhere.
    pet.store.getState().addTodo("买牛奶");
    settings.store.getState().updateSettings({ themeColor: "#112233" });
    await quiet();
    program.storeUpdated.forEach((signal) => signal());
    await quiet();
    for (const w of wins) expect(keysOf(w), w.name).toEqual({ flat: "", profiles: [""] });
    expect(program.named("set_secret")).toEqual([defaultName]);
  });

  it("keys of a removed profile are deleted with the next save, and the reset deletes every known one", async () => {
    const [settings] = await openWindows("settings");
    settings.store.getState().addAiProfile();
    const added = settings.store.getState().settings.activeAiProfileId;
    await save(settings, { apiKey: "sk-2" });
    await quiet();
    expect(program.items.get(`pebblo/${apiKeyName(added)}`)).toBe("sk-2");
    settings.store.getState().removeAiProfile(added);
    program.calls.length = 0;
    await save(settings, {});
    expect(program.named("delete_secret")).toEqual([apiKeyName(added), defaultName]);
    expect(program.items.has(`pebblo/${apiKeyName(added)}`)).toBe(false);

    // The reset also reaches a profile removed since the last save.
    settings.store.getState().addAiProfile();
    const unsaved = settings.store.getState().settings.activeAiProfileId;
    await save(settings, { apiKey: "sk-3" });
    settings.store.getState().removeAiProfile(unsaved);
    expect([...program.items.keys()]).toEqual([`pebblo/${apiKeyName(unsaved)}`]);
    await settings.keys.deleteAllProfileKeys(settings.store.getState().settings);
    expect(program.items).toEqual(new Map());
  });
});

describe("one window's reloads", () => {
  it("a profile added elsewhere while this window's reads are out is kept", async () => {
    const [pet, settings] = await openWindows("pet", "settings");
    await save(settings, { apiKey: "sk-A" });
    await quiet();
    // What the pending read brings differs from what the pet holds, so the read is applied.
    program.items.set(`pebblo/${defaultName}`, "sk-B");
    program.holding = true;
    const reload = pet.keys.loadAllKeys();
    await Promise.resolve();
    settings.store.getState().addAiProfile();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(pet.store.getState().settings.aiProfiles).toHaveLength(2);
    program.release();
    await reload;
    await quiet();
    for (const w of [pet, settings]) {
      expect(w.store.getState().settings.aiProfiles.map((p) => p.id)).toEqual(
        settings.store.getState().settings.aiProfiles.map((p) => p.id),
      );
    }
    expect(keysOf(pet).profiles[0]).toBe("sk-B");
    const stored = JSON.parse(disk.values.get(storeKey)!).state.settings;
    expect(stored.aiProfiles).toHaveLength(2);
  });

  it("a key typed while the reads are out is kept and written by the next run", async () => {
    const [win] = await openWindows("settings");
    program.items.set(`pebblo/${defaultName}`, "sk-stored");
    program.holding = true;
    const reload = win.keys.loadAllKeys();
    await Promise.resolve();
    win.store.getState().updateSettings({ apiKey: "sk-typed" });
    program.release();
    await reload;
    expect(keysOf(win).flat).toBe("sk-typed");
    await win.keys.loadAllKeys();
    expect(program.items.get(`pebblo/${defaultName}`)).toBe("sk-typed");
    expect(keysOf(win)).toEqual({ flat: "sk-typed", profiles: ["sk-typed"] });
  });

  it("runs one at a time; asks meanwhile join one waiting run", async () => {
    const [win] = await openWindows("pet");
    program.calls.length = 0;
    program.holding = true;
    const runs = [win.keys.loadAllKeys(), win.keys.loadAllKeys(), win.keys.loadAllKeys(), win.keys.loadAllKeys()];
    await Promise.resolve();
    expect(program.named("get_secret")).toEqual([defaultName]);
    program.release();
    await Promise.all(runs);
    expect(program.named("get_secret")).toEqual([defaultName, defaultName]);
  });

  it("a key read from the store changes no stored text, and an idle reload writes nothing", async () => {
    const [pet, dialog] = await openWindows("pet", "dialog");
    dialog.store.getState().addTodo("买牛奶");
    await quiet();
    const stored = disk.values.get(storeKey);
    expect(stored).toBeDefined();
    const writes = disk.writes.length;
    await pet.keys.loadAllKeys();
    expect(disk.writes.length).toBe(writes);

    program.items.set(`pebblo/${defaultName}`, "sk-outside");
    await pet.keys.loadAllKeys();
    await quiet();
    expect(keysOf(pet).flat).toBe("sk-outside");
    expect(disk.values.get(storeKey)).toBe(stored);
    expect(dialog.store.getState().settings.apiKey).toBe("");
    expect(program.named("set_secret")).toEqual([]);
  });

  it("a failed read stops the run with the command's text and changes nothing", async () => {
    const [win] = await openWindows("pet");
    win.store.getState().updateSettings({ apiKey: "sk-held" });
    program.failing = { get_secret: "读取系统凭据失败：19" };
    await expect(win.keys.loadAllKeys()).rejects.toBe("读取系统凭据失败：19");
    expect(keysOf(win).flat).toBe("sk-held");
    // The write went through; the next run reads normally.
    program.failing = {};
    await win.keys.loadAllKeys();
    expect(keysOf(win).flat).toBe("sk-held");
  });

  it("a running timer elsewhere touches no credential", async () => {
    const [pet, dialog] = await openWindows("pet", "dialog");
    await save(dialog, { apiKey: "sk-A" });
    await quiet();
    program.calls.length = 0;
    dialog.store.getState().startPomodoro();
    for (let i = 0; i < 10; i++) {
      dialog.store.getState().tickPomodoro();
      await quiet();
    }
    expect(program.calls).toEqual([]);
    expect(pet.store.getState().pomodoro).toEqual(dialog.store.getState().pomodoro);
    expect(keysOf(pet).flat).toBe("sk-A");
  });
});

describe("keys written beside a change of the stored settings", () => {
  it("the onboarding's key reaches every window through its change of the settings", async () => {
    const wins = await openWindows("pet", "dialog", "onboarding", "settings");
    const onboarding = wins[2];
    // The setup step stores its choices and writes the key; the ready step ends the onboarding.
    onboarding.store.getState().updateSettings({ apiKey: "sk-ant-first", personality: "gentle" });
    await onboarding.keys.writeAllKeys(onboarding.store.getState().settings);
    await quiet();
    onboarding.store.getState().updateSettings({ onboardingDone: true });
    await quiet();
    for (const w of wins) expect(keysOf(w), w.name).toEqual({ flat: "sk-ant-first", profiles: ["sk-ant-first"] });
    expect(program.named("set_secret")).toEqual([defaultName]);
  });

  it("a window that writes before the event of the key's change arrives still loads the key", async () => {
    const [pet, onboarding] = await openWindows("pet", "onboarding");
    await quiet();
    onboarding.store.getState().updateSettings({ apiKey: "sk-ant-first" });
    await onboarding.keys.writeAllKeys(onboarding.store.getState().settings);
    // The pet's timer writes in the same turn as the change, before its storage event is handled.
    onboarding.store.getState().updateSettings({ onboardingDone: true });
    pet.store.getState().interact();
    await quiet();
    expect(keysOf(pet)).toEqual({ flat: "sk-ant-first", profiles: ["sk-ant-first"] });
  });

  it("after the reset no window holds the deleted key", async () => {
    const wins = await openWindows("pet", "dialog", "settings");
    const settings = wins[2];
    await save(settings, { apiKey: "sk-A", onboardingDone: true });
    await quiet();
    await settings.keys.deleteAllProfileKeys(settings.store.getState().settings);
    settings.store.getState().factoryReset();
    await quiet();
    for (const w of wins) expect(keysOf(w), w.name).toEqual({ flat: "", profiles: [""] });
    expect(program.items).toEqual(new Map());
    for (const w of wins) expect(w.failures).toEqual([]);
  });
});
