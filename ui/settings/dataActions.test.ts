// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useAppStore } from "../state/store";
import { importBackupFile } from "./dataActions";

function backupFile(document: unknown): File {
  const text = JSON.stringify(document);
  return { size: text.length, text: async () => text } as unknown as File;
}

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(window, "confirm").mockReturnValue(true);
  vi.spyOn(window, "alert").mockImplementation(() => {});
  useAppStore.getState().updateSettings({ apiKey: "sk-held" });
});
afterEach(() => {
  vi.restoreAllMocks();
  useAppStore.getState().factoryReset();
});

describe("an import that web storage did not take", () => {
  it("leaves the window with the keys it held, not the backup's", async () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
    });
    const backup = {
      todos: [{ id: "t", text: "备份里的待办", done: false, createdAt: 1 }],
      settings: { apiKey: "sk-backup", aiProfiles: [{ id: "default-ai-profile", name: "备份", apiKey: "sk-backup" }] },
    };
    expect(await importBackupFile(backupFile(backup))).toBe("failed");
    expect(vi.mocked(window.alert).mock.calls[0][0]).toMatch(/^导入失败：/);
    const { todos, settings } = useAppStore.getState();
    expect(todos).toEqual([]);
    expect([settings.apiKey, settings.aiProfiles.map((p) => p.apiKey)]).toEqual(["sk-held", ["sk-held"]]);
  });
});
