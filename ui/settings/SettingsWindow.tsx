import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { storageProblems, type StorageProblems } from "../state/storageProblem";
import { useAppStore } from "../state/store";
import type { SettingsPageId } from "./pageTypes";
import { saveSettings } from "./saveSettings";
import { settingsPages } from "./settingsPages";

const tickMs = 2000;
const savedColor = "#1D9E75";
const failedColor = "#D85A30";
export const saveFailedText = "✗ 未能保存";

type SaveOutcome = "saved" | "failed" | null;

/**
 * The save button's tick: shown for a while after each save, restarted by the next one. The
 * pages have stored every change as it was made; when this window's last write stored nothing
 * (a full storage, a value it cannot serialise) the button says so instead, and the storage
 * notice tells why.
 */
function useSavedTick(problems: StorageProblems): [SaveOutcome, () => void] {
  const [outcome, setOutcome] = useState<SaveOutcome>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const show = () => {
    clearTimeout(timer.current);
    setOutcome(problems.unsaved() ? "failed" : "saved");
    timer.current = setTimeout(() => setOutcome(null), tickMs);
  };
  return [outcome, show];
}

/**
 * The settings window. Closing it only hides it, so the selected page stays as it was; each
 * page itself starts afresh whenever it is selected again.
 */
export function SettingsWindow() {
  const [pageId, setPageId] = useState<SettingsPageId>("basic");
  const [outcome, showSavedTick] = useSavedTick(storageProblems);
  const themeColor = useAppStore((state) => state.settings.themeColor);
  const entry = settingsPages.find((p) => p.id === pageId) ?? settingsPages[0];
  const { Page } = entry;
  // The pages share one scrolling box, which would keep the last page's offset for the next.
  const pageBox = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    if (pageBox.current) pageBox.current.scrollTop = 0;
  }, [entry.id]);

  const save = async () => {
    // Written once more now: a change that an earlier write could not store is tried again,
    // and the outcome of that write is what the button shows.
    useAppStore.setState({});
    await saveSettings(useAppStore.getState().settings);
    showSavedTick();
  };

  return (
    <main
      data-testid="settings-window"
      style={{ display: "flex", height: "100%", background: "#f5f5f7", color: "#1a1a2e", fontSize: 14 }}
    >
      <nav
        aria-label="设置分页"
        style={{
          width: 148,
          flexShrink: 0,
          display: "flex",
          flexDirection: "column",
          gap: 2,
          padding: "18px 10px",
          background: "#eaeaec",
          borderRight: "0.5px solid rgba(0,0,0,0.08)",
          overflowY: "auto",
        }}
      >
        <div style={{ fontSize: 15, fontWeight: 700, color: "#17172a", padding: "0 10px 12px" }}>设置</div>
        {settingsPages.map((p) => {
          const selected = p.id === entry.id;
          return (
            <button
              key={p.id}
              type="button"
              aria-current={selected ? "page" : undefined}
              onClick={() => setPageId(p.id)}
              style={{
                display: "flex",
                alignItems: "center",
                gap: 8,
                width: "100%",
                padding: "7px 10px",
                borderRadius: 8,
                fontSize: 13,
                textAlign: "left",
                whiteSpace: "nowrap",
                color: "#1a1a2e",
                cursor: "pointer",
                border: selected ? "0.5px solid rgba(0,0,0,0.08)" : "0.5px solid transparent",
                background: selected ? "#fff" : "transparent",
                fontWeight: selected ? 600 : 400,
              }}
            >
              <span aria-hidden style={{ width: 18, textAlign: "center", flexShrink: 0 }}>
                {p.icon}
              </span>
              <span>{p.label}</span>
            </button>
          );
        })}
      </nav>
      <div ref={pageBox} data-testid="settings-page" style={{ flex: 1, minWidth: 0, overflowY: "auto", padding: "24px 28px" }}>
        <Page key={entry.id} showSavedTick={showSavedTick} />
        <div style={{ display: "flex", justifyContent: "flex-end", marginTop: 20 }}>
          <button
            type="button"
            onClick={() => void save()}
            style={{
              padding: "8px 22px",
              border: "none",
              borderRadius: 9,
              fontSize: 13,
              fontWeight: 600,
              color: "#fff",
              background: outcome === "saved" ? savedColor : outcome === "failed" ? failedColor : themeColor,
              transition: "background 0.3s",
              cursor: "pointer",
            }}
          >
            {outcome === "saved" ? "✓ 已保存" : outcome === "failed" ? saveFailedText : "保存设置"}
          </button>
        </div>
      </div>
    </main>
  );
}
