// The screenshot editor: select an area, draw red marks, hand back a PNG data URL. Everything
// stays in the page; nothing is sent or stored until the message goes out.
import { type CSSProperties, type MouseEvent, useEffect, useRef, useState } from "react";
import { drawEditor, renderResult } from "./cropCanvas";
import {
  type CropRect,
  type MarkSegment,
  type PicturePoint,
  displayRatio,
  markWidth,
  rectBetween,
  toPicturePoint,
} from "./cropGeometry";

export interface CropEditorProps {
  /** The captured picture as a data URL. */
  dataUrl: string;
  /** The theme colour. */
  color: string;
  onCancel(): void;
  /** Receives "data:image/png;base64,…". */
  onUse(dataUrl: string): void;
}

type Mode = "select" | "draw";

interface LoadedPicture {
  image: HTMLImageElement;
  width: number;
  height: number;
}

const hint = "拖拽选择区域；切到批注后可直接画线标记。";
const loadFailedHint = "截图无法显示，请取消后重新截图。";
const hairline = "0.5px solid var(--color-border-tertiary)";

const overlayStyle: CSSProperties = {
  position: "fixed",
  inset: 0,
  zIndex: 50,
  background: "rgba(20,20,24,0.42)",
  display: "flex",
  alignItems: "center",
  justifyContent: "center",
  padding: 18,
};

const cardStyle: CSSProperties = {
  width: "min(620px, 94vw)",
  borderRadius: 14,
  background: "rgba(255,255,255,0.98)",
  border: hairline,
  boxShadow: "0 18px 48px rgba(15,17,26,0.22)",
  overflow: "hidden",
};

const barStyle: CSSProperties = { display: "flex", alignItems: "center", gap: 8, padding: "10px 12px" };

function modeButtonStyle(active: boolean, color: string): CSSProperties {
  return {
    border: "none",
    borderRadius: 8,
    padding: "5px 10px",
    fontSize: 12,
    cursor: "pointer",
    color: active ? "#fff" : "#666",
    background: active ? color : "rgba(0,0,0,0.06)",
  };
}

const footerButtonStyle: CSSProperties = {
  borderRadius: 8,
  padding: "6px 12px",
  fontSize: 12,
  fontWeight: 600,
  cursor: "pointer",
};

const plainButtonStyle: CSSProperties = {
  ...footerButtonStyle,
  color: "#777",
  background: "rgba(255,255,255,0.9)",
  border: "1px solid rgba(0,0,0,0.12)",
};

function ratioOf(canvas: HTMLCanvasElement): number {
  return displayRatio(canvas.width, canvas.getBoundingClientRect().width);
}

export function CropEditor({ dataUrl, color, onCancel, onUse }: CropEditorProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const [mode, setMode] = useState<Mode>("select");
  const [selection, setSelection] = useState<CropRect | null>(null);
  const [marks, setMarks] = useState<MarkSegment[]>([]);
  const [picture, setPicture] = useState<LoadedPicture | null>(null);
  const [loadFailed, setLoadFailed] = useState(false);
  // The mode at the press and the drag's start corner or last drawn point; no re-render needed.
  const pointer = useRef<{ mode: Mode; point: PicturePoint } | null>(null);

  // A new capture replaces the picture, and its marks go with the old one; the mode and the
  // selection stay as the user left them.
  useEffect(() => {
    let current = true;
    setPicture(null);
    setLoadFailed(false);
    setMarks([]);
    pointer.current = null;
    const image = new Image();
    image.onload = () => {
      if (!current) return;
      setPicture({ image, width: Math.max(1, image.naturalWidth), height: Math.max(1, image.naturalHeight) });
    };
    image.onerror = () => {
      if (current) setLoadFailed(true);
    };
    image.src = dataUrl;
    return () => {
      current = false;
      image.onload = null;
      image.onerror = null;
    };
  }, [dataUrl]);

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas || !picture) return;
    const ctx = canvas.getContext("2d");
    if (!ctx) return;
    drawEditor(ctx, picture.image, marks, selection, color, ratioOf(canvas));
  }, [picture, marks, selection, color]);

  function pointOf(event: MouseEvent<HTMLCanvasElement>): PicturePoint {
    const canvas = event.currentTarget;
    return toPicturePoint(event.clientX, event.clientY, canvas.getBoundingClientRect(), canvas);
  }

  function onMouseDown(event: MouseEvent<HTMLCanvasElement>) {
    if (!picture || event.button !== 0) return;
    // Keeps a drag from selecting the page's text around the editor.
    event.preventDefault();
    const point = pointOf(event);
    pointer.current = { mode, point };
    if (mode === "select") setSelection({ x: point.x, y: point.y, w: 1, h: 1 });
  }

  function onMouseMove(event: MouseEvent<HTMLCanvasElement>) {
    const held = pointer.current;
    if (!held) return;
    const point = pointOf(event);
    if (held.mode === "select") {
      setSelection(rectBetween(held.point, point));
      return;
    }
    const mark = { from: held.point, to: point, width: markWidth(ratioOf(event.currentTarget)) };
    held.point = point;
    setMarks((list) => [...list, mark]);
  }

  function release() {
    pointer.current = null;
  }

  function use(area: CropRect | null) {
    if (!picture) return;
    onUse(renderResult(picture.image, picture, marks, area));
  }

  // Until the picture has loaded there is nothing to hand back.
  const usable: CSSProperties = picture ? {} : { opacity: 0.5, cursor: "default" };

  return (
    <div data-testid="crop-editor" style={overlayStyle}>
      <div role="dialog" aria-modal="true" aria-label="截图编辑" style={cardStyle}>
        <div style={{ ...barStyle, justifyContent: "space-between", borderBottom: hairline }}>
          <span style={{ fontSize: 13, fontWeight: 700, color: "#222" }}>截图编辑</span>
          <div style={{ display: "flex", gap: 6 }}>
            {(
              [
                ["select", "选区"],
                ["draw", "批注"],
              ] as const
            ).map(([id, label]) => (
              <button
                key={id}
                type="button"
                aria-pressed={mode === id}
                style={modeButtonStyle(mode === id, color)}
                onClick={() => setMode(id)}
              >
                {label}
              </button>
            ))}
          </div>
        </div>
        <div style={{ padding: 12, display: "flex", justifyContent: "center", background: "#f5f5f7" }}>
          <canvas
            ref={canvasRef}
            data-testid="crop-canvas"
            width={picture?.width}
            height={picture?.height}
            style={{
              display: "block",
              maxWidth: "100%",
              maxHeight: 340,
              borderRadius: 10,
              background: "#fff",
              cursor: mode === "draw" ? "crosshair" : "default",
            }}
            onMouseDown={onMouseDown}
            onMouseMove={onMouseMove}
            onMouseUp={release}
            onMouseLeave={release}
          />
        </div>
        <div style={{ ...barStyle, borderTop: hairline }}>
          <span style={{ flex: 1, color: loadFailed ? "#ef4444" : "#999", fontSize: 11 }}>
            {loadFailed ? loadFailedHint : hint}
          </span>
          <button type="button" style={plainButtonStyle} onClick={onCancel}>
            取消
          </button>
          <button type="button" style={{ ...plainButtonStyle, ...usable }} disabled={!picture} onClick={() => use(null)}>
            使用整张
          </button>
          <button
            type="button"
            style={{ ...footerButtonStyle, color: "#fff", background: color, border: "none", ...usable }}
            disabled={!picture}
            onClick={() => use(selection)}
          >
            使用选区
          </button>
        </div>
      </div>
    </div>
  );
}
