import { describe, expect, it } from "vitest";
import { initialState } from "../state/createStore";
import type { AppSettings } from "../state/types";
import {
  backupFileName,
  backupText,
  backupTooLarge,
  buildBackupDocument,
  keepOnboardingDone,
  maxBackupBytes,
  readBackupFile,
  stripApiKeys,
} from "./backup";

function settingsWithKeys(): AppSettings {
  const settings = initialState().settings;
  return {
    ...settings,
    apiKey: "sk-A",
    aiProfiles: settings.aiProfiles.map((p) => ({ ...p, apiKey: "sk-A" })).concat({ ...settings.aiProfiles[0], id: "p2", apiKey: "sk-B" }),
  };
}

describe("backup file", () => {
  it.each([
    ["2025-05-14T23:30:00Z", false, "pebblo-backup-2025-05-14.json"],
    // 07:30 the next morning in Shanghai is still the 14th in UTC.
    ["2025-05-14T23:30:00Z", true, "pebblo-backup-with-keys-2025-05-14.json"],
    ["2025-01-01T00:00:00Z", false, "pebblo-backup-2025-01-01.json"],
  ])("names an export at %s (keys %s) %s", (at, keys, name) => {
    expect(backupFileName(keys, new Date(at))).toBe(name);
  });

  it("writes the seven keys in order, two-space indented, without a final line feed, keys emptied unless asked", () => {
    const state = { ...initialState(), settings: settingsWithKeys() };
    const plain = backupText(buildBackupDocument(state, false));
    expect(Object.keys(JSON.parse(plain))).toEqual(["sessions", "messages", "todos", "memories", "settings", "petStats", "pomodoro"]);
    expect(plain.startsWith('{\n  "sessions": [')).toBe(true);
    expect(plain.endsWith("}")).toBe(true);
    expect(plain).not.toContain("sk-");
    const withKeys = JSON.parse(backupText(buildBackupDocument(state, true)));
    expect(withKeys.settings.apiKey).toBe("sk-A");
    expect(withKeys.settings.aiProfiles.map((p: { apiKey: string }) => p.apiKey)).toEqual(["sk-A", "sk-B"]);
    expect(state.settings.apiKey).toBe("sk-A");
  });

  it("strips keys from copies only", () => {
    const settings = settingsWithKeys();
    const stripped = stripApiKeys(settings, false);
    expect([stripped.apiKey, ...stripped.aiProfiles.map((p) => p.apiKey)]).toEqual(["", "", ""]);
    expect(settings.aiProfiles[1].apiKey).toBe("sk-B");
    expect(stripApiKeys(settings, true)).toBe(settings);
  });

  it.each([
    [{}, true, { settings: { onboardingDone: true } }],
    [{ settings: { petName: "x", onboardingDone: false } }, true, { settings: { petName: "x", onboardingDone: true } }],
    [[1], true, { settings: { onboardingDone: true } }],
    [{ settings: "x", todos: [] }, true, { settings: { onboardingDone: true }, todos: [] }],
    [{ settings: { onboardingDone: false } }, false, { settings: { onboardingDone: false } }],
    [7, true, 7],
    [null, true, null],
  ])("keeps a finished onboarding: %j (done %s) → %j", (doc, done, out) => {
    expect(keepOnboardingDone(doc, done)).toEqual(out);
  });

  it("refuses a file above the limit unread, and reports what is not JSON", async () => {
    let read = false;
    const huge = { size: maxBackupBytes + 1, text: async () => ((read = true), "{}") } as unknown as File;
    expect(await readBackupFile(huge)).toEqual({ failure: backupTooLarge });
    expect(read).toBe(false);
    const broken = await readBackupFile(new File(["{nope"], "x.json"));
    expect(broken).toEqual({ failure: "导入失败：备份文件不是有效的 JSON，可能不完整或已损坏" });
    expect(await readBackupFile(new File(["7"], "x.json"))).toEqual({ value: 7 });
  });
});
