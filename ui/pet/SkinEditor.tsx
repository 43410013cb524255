// One custom image or frame sequence per pet state. Nothing is stored until Save or Remove.
import { type ChangeEvent, type CSSProperties, useRef, useState } from "react";
import {
  clearSkinSet,
  defaultFrameInterval,
  loadSkinImage,
  loadSkinSequence,
  loadSkinSet,
  petStateTable,
  saveSkinSet,
  skinStorageKey,
  type PetState,
  type SkinImage,
  type SkinSet,
} from "./skins";
import { colorWithAlpha } from "../app/colorAlpha";

export interface SkinEditorProps {
  current: SkinImage | null;
  themeColor: string;
  onSave(image: SkinImage | null): void;
}

type Mode = "single" | "sequence";

function initialSet(current: SkinImage | null): SkinSet {
  return loadSkinSet() ?? { version: 2, states: current ? { default: current } : {} };
}

function typeText(image: SkinImage): string {
  if (image.type === "static") return "静态图片";
  if (image.type === "gif") return "GIF 动图";
  return `序列帧 · ${image.frames.length} 帧 · ${image.frameInterval}ms/帧`;
}

function previewSrc(image: SkinImage): string | undefined {
  return image.type === "sequence" ? image.frames[0] : image.src;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

// The page's other storage listeners (the store's re-read among them) hear of the change too.
function announceChange(): void {
  window.dispatchEvent(new StorageEvent("storage", { key: skinStorageKey }));
}

const smallButton: CSSProperties = { border: "none", borderRadius: 8, padding: "5px 12px", fontSize: 12, cursor: "pointer" };

export function SkinEditor({ current, themeColor, onSave }: SkinEditorProps) {
  const [mode, setMode] = useState<Mode>("single");
  const [selected, setSelected] = useState<PetState>("default");
  const [set, setSet] = useState<SkinSet>(() => initialSet(current));
  const [pending, setPending] = useState<SkinImage | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [frameInterval, setFrameInterval] = useState(defaultFrameInterval);
  const chooser = useRef<HTMLInputElement>(null);

  const row = petStateTable.find((s) => s.id === selected)!;
  const stored = set.states[selected];
  const shown = pending ?? stored ?? null;

  const adopt = (next: SkinSet) => {
    setSet(next);
    setPending(null);
    onSave(next.states.default ?? null);
    announceChange();
  };

  const choose = async (event: ChangeEvent<HTMLInputElement>) => {
    const input = event.currentTarget;
    const files = [...(input.files ?? [])];
    if (files.length === 0) return;
    setBusy(true);
    setError(null);
    try {
      setPending(mode === "single" ? await loadSkinImage(files[0]) : await loadSkinSequence(files, frameInterval));
    } catch (reason) {
      setError(messageOf(reason));
    } finally {
      setBusy(false);
      // Without this, choosing the same file again raises no change.
      input.value = "";
    }
  };

  const save = async () => {
    if (!pending && !stored) return;
    const next: SkinSet = { version: 2, states: { ...set.states, ...(pending ? { [selected]: pending } : {}) } };
    try {
      await saveSkinSet(next);
    } catch (reason) {
      setError(messageOf(reason));
      return;
    }
    adopt(next);
  };

  const remove = async () => {
    const states = { ...set.states };
    delete states[selected];
    const next: SkinSet = { version: 2, states };
    if (Object.keys(states).length === 0) clearSkinSet();
    else {
      try {
        await saveSkinSet(next);
      } catch {
        return;
      }
    }
    adopt(next);
  };

  const pick = (state: PetState) => {
    setSelected(state);
    setPending(null);
    setError(null);
  };

  const hint =
    mode === "single"
      ? `${row.description} · 支持 PNG / JPG / WebP / GIF · 最大 5MB`
      : `${row.description} · 多张 PNG 按文件名顺序播放 · 最多 60 帧`;

  return (
    <div data-testid="skin-editor" style={{ display: "flex", flexDirection: "column", gap: 10, fontSize: 12 }}>
      <div style={{ display: "flex", gap: 12, alignItems: "center" }}>
        {shown ? (
          <img
            src={previewSrc(shown)}
            alt="预览"
            style={{ width: 90, height: 90, borderRadius: 16, objectFit: "contain", border: "2px solid rgba(0,0,0,0.08)", background: "#f5f5f5", imageRendering: "pixelated", boxSizing: "border-box" }}
          />
        ) : (
          <div
            style={{ width: 90, height: 90, borderRadius: 16, border: "2px dashed #ddd", background: "#fafafa", display: "flex", alignItems: "center", justifyContent: "center", fontSize: 28, boxSizing: "border-box" }}
          >
            🐾
          </div>
        )}
        <div style={{ display: "flex", flexDirection: "column", gap: 6, minWidth: 0 }}>
          <div style={{ fontWeight: 600, overflowWrap: "anywhere" }}>{shown ? `${row.label} · ${shown.fileName}` : `${row.label}状态未设置`}</div>
          {shown && <div style={{ color: "#888" }}>{typeText(shown)}</div>}
          <div style={{ display: "flex", gap: 6 }}>
            {shown && (
              <button type="button" onClick={() => void save()} style={{ ...smallButton, color: "#fff", background: themeColor }}>
                {pending ? "应用到状态" : "保存"}
              </button>
            )}
            {(stored || pending) && (
              <button type="button" onClick={() => void remove()} style={{ ...smallButton, color: "#666", background: "rgba(0,0,0,0.06)" }}>
                移除状态
              </button>
            )}
          </div>
        </div>
      </div>

      <div style={{ display: "flex", gap: 6, flexWrap: "wrap" }}>
        {petStateTable.map((s) => (
          <button
            key={s.id}
            type="button"
            title={s.description}
            onClick={() => pick(s.id)}
            style={{
              ...smallButton,
              position: "relative",
              background: "#fff",
              color: "#444",
              border: s.id === selected ? `1.5px solid ${themeColor}` : "1px solid rgba(0,0,0,0.1)",
            }}
          >
            {s.label}
            {set.states[s.id] && (
              <span data-testid={`skin-dot-${s.id}`} style={{ position: "absolute", top: 2, right: 2, width: 5, height: 5, borderRadius: "50%", background: themeColor }} />
            )}
          </button>
        ))}
      </div>

      <div style={{ display: "flex", gap: 6 }}>
        {(
          [
            ["single", "单张图片 / GIF"],
            ["sequence", "PNG 序列帧"],
          ] as const
        ).map(([id, label]) => (
          <button
            key={id}
            type="button"
            onClick={() => setMode(id)}
            style={{ ...smallButton, color: mode === id ? "#fff" : "#555", background: mode === id ? themeColor : "rgba(0,0,0,0.05)" }}
          >
            {label}
          </button>
        ))}
      </div>

      <div style={{ color: "#999" }}>{hint}</div>

      {mode === "sequence" && (
        <label style={{ display: "flex", alignItems: "center", gap: 8 }}>
          帧间隔
          <input type="range" min={50} max={500} step={10} value={frameInterval} onChange={(e) => setFrameInterval(Number(e.currentTarget.value))} style={{ flex: 1 }} />
          <span>{frameInterval}ms</span>
        </label>
      )}

      <button
        type="button"
        disabled={busy}
        onClick={() => chooser.current?.click()}
        style={{ ...smallButton, width: "100%", padding: "8px 12px", color: themeColor, background: colorWithAlpha(themeColor, "14"), border: `1px dashed ${colorWithAlpha(themeColor, "66")}`, opacity: busy ? 0.6 : 1 }}
      >
        {busy ? "处理中…" : mode === "single" ? "选择图片" : "选择序列帧（多选）"}
      </button>
      <input
        ref={chooser}
        data-testid="skin-file"
        type="file"
        hidden
        multiple={mode === "sequence"}
        accept={mode === "single" ? "image/png,image/jpeg,image/gif,image/webp" : "image/png"}
        onChange={(e) => void choose(e)}
      />

      {error && (
        <div role="alert" style={{ padding: "8px 10px", borderRadius: 8, background: "#fdecec", color: "#c0392b", border: "1px solid #f5c2c0" }}>
          ⚠️ {error}
        </div>
      )}
    </div>
  );
}
