import { useEffect } from "react";
import { watchDataFolder } from "../state/dataFolderWatch";
import { useAppStore } from "../state/store";
import { storageProblems, useStorageProblem, type StorageProblems } from "../state/storageProblem";
import { isInApp } from "./bridge";

/**
 * A failed save happens inside an action, far from any view; this is where the window tells
 * the user once, until they dismiss it.
 */
export function StorageProblemBanner({ problems = storageProblems }: { problems?: StorageProblems }) {
  const problem = useStorageProblem(problems);
  // Only the program can look at the folder that web storage is written to.
  useEffect(
    () =>
      isInApp()
        ? watchDataFolder({ problems, subscribe: useAppStore.subscribe, outage: useAppStore.storageOutage })
        : undefined,
    [problems],
  );
  if (!problem) return null;
  return (
    <div
      role="alert"
      data-testid="storage-problem"
      style={{
        position: "fixed",
        left: 8,
        right: 8,
        top: 8,
        zIndex: 2147483647,
        display: "flex",
        gap: 8,
        alignItems: "flex-start",
        padding: "8px 10px",
        borderRadius: 8,
        background: "#fff4e5",
        color: "#7a3e00",
        border: "1px solid #f3c58a",
        boxShadow: "0 4px 12px rgba(0, 0, 0, .12)",
        fontSize: 12,
        lineHeight: 1.5,
      }}
    >
      <span style={{ flex: 1 }}>{problem.message}</span>
      <button
        type="button"
        onClick={() => problems.dismiss()}
        style={{ border: "none", background: "transparent", color: "inherit", cursor: "pointer", fontSize: 12 }}
      >
        知道了
      </button>
    </div>
  );
}
