// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { StorageProblemBanner } from "../app/StorageProblemBanner";
import { storageProblems } from "../state/storageProblem";
import { useAppStore } from "../state/store";
import { saveFailedText, SettingsWindow } from "./SettingsWindow";

const saveButton = () => screen.getByRole("button", { name: /保存设置|已保存|未能保存/ });
const flush = () => act(async () => {});

async function save() {
  fireEvent.click(saveButton());
  await flush();
}

function refuseWrites(error: () => unknown) {
  return vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
    throw error();
  });
}

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  render(
    <>
      <SettingsWindow />
      <StorageProblemBanner />
    </>,
  );
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  // A write that goes through clears what the failing ones left in this window.
  useAppStore.setState({});
});

describe("保存设置 after a store write", () => {
  it("shows the tick when the store holds the changes", async () => {
    act(() => useAppStore.getState().updateSettings({ city: "南昌" }));
    await save();
    expect(saveButton().textContent).toBe("✓ 已保存");
    expect(screen.queryByTestId("storage-problem")).toBeNull();
  });

  it.each<[string, () => unknown, string]>([
    ["the serialiser's error", () => new RangeError("Maximum call stack size exceeded."), "本地数据写入失败，最近的更改没有保存：RangeError: Maximum call stack size exceeded."],
    ["a full storage", () => new DOMException("The quota has been exceeded.", "QuotaExceededError"), "存储空间不足，最近的更改没有保存。请删除一些较早的会话或待办后再试。"],
  ])("shows its failure, never the tick, after %s, also once the notice was dismissed", async (_name, error, notice) => {
    const refused = refuseWrites(error);
    act(() => useAppStore.getState().updateSettings({ city: "上海" }));
    expect(screen.getByTestId("storage-problem").textContent).toContain(notice);
    fireEvent.click(screen.getByRole("button", { name: "知道了" }));

    await save();
    expect(saveButton().textContent).toBe(saveFailedText);

    // Storage takes writes again: the save writes the change that was held back, and ticks.
    refused.mockRestore();
    await save();
    expect(saveButton().textContent).toBe("✓ 已保存");
    expect(JSON.parse(localStorage.getItem("pebblo-store")!).state.settings.city).toBe("上海");
    expect(storageProblems.unsaved()).toBe(false);
  });

  it("shows its failure while the data folder cannot keep writes, also once the notice was dismissed", async () => {
    const notice = "数据文件夹所在的磁盘已满，之后的更改可能无法保存。";
    act(() => storageProblems.folder?.(notice));
    expect(screen.getByTestId("storage-problem").textContent).toContain(notice);
    fireEvent.click(screen.getByRole("button", { name: "知道了" }));
    act(() => useAppStore.getState().updateSettings({ city: "上海" }));
    await save();
    expect(saveButton().textContent).toBe(saveFailedText);

    act(() => storageProblems.folder?.(null));
    await save();
    expect(saveButton().textContent).toBe("✓ 已保存");
  });
});
