// The in-page image viewer, for when the preview window cannot be used.
import { type CSSProperties, type MouseEvent, useEffect, useRef, useState } from "react";
import { usePanDrag } from "./usePanDrag";

export const minZoom = 0.5;
export const maxZoom = 5;

export function clampZoom(zoom: number): number {
  return Math.min(maxZoom, Math.max(minZoom, zoom));
}

const toolButton: CSSProperties = {
  minWidth: 32,
  height: 28,
  borderRadius: 8,
  border: "none",
  background: "rgba(255,255,255,0.9)",
  color: "#333",
  fontSize: 12,
  fontWeight: 700,
  cursor: "pointer",
};

export function InlineImageViewer({ dataUrl, onClose }: { dataUrl: string; onClose(): void }) {
  const [zoom, setZoom] = useState(1);
  const pan = usePanDrag();
  const overlay = useRef<HTMLDivElement>(null);

  // React's wheel handlers are passive; only a listener of our own may stop the page scrolling.
  useEffect(() => {
    const element = overlay.current;
    if (!element) return;
    const onWheel = (event: WheelEvent) => {
      event.preventDefault();
      setZoom((z) => clampZoom(z + (event.deltaY < 0 ? 0.2 : -0.2)));
    };
    element.addEventListener("wheel", onWheel, { passive: false });
    return () => element.removeEventListener("wheel", onWheel);
  }, []);

  const reset = () => {
    setZoom(1);
    pan.reset();
  };
  const stop = (event: MouseEvent) => event.stopPropagation();

  return (
    <div
      ref={overlay}
      data-testid="inline-image-viewer"
      onClick={onClose}
      style={{
        position: "fixed",
        inset: 0,
        zIndex: 80,
        background: "rgba(20,20,24,0.62)",
        display: "flex",
        alignItems: "center",
        justifyContent: "center",
        padding: 18,
        cursor: pan.isDragging ? "grabbing" : "zoom-out",
      }}
    >
      <div onClick={stop} style={{ position: "absolute", top: 12, right: 14, display: "flex", gap: 6 }}>
        <button type="button" title="缩小" style={toolButton} onClick={() => setZoom((z) => Math.max(minZoom, z - 0.25))}>
          -
        </button>
        <button type="button" title="还原" style={toolButton} onClick={reset}>
          {Math.round(zoom * 100)}%
        </button>
        <button type="button" title="放大" style={toolButton} onClick={() => setZoom((z) => Math.min(maxZoom, z + 0.25))}>
          +
        </button>
        <button type="button" title="关闭" style={toolButton} onClick={onClose}>
          ×
        </button>
      </div>
      <img
        src={dataUrl}
        alt="图片预览"
        draggable={false}
        onClick={stop}
        onDoubleClick={reset}
        onMouseDown={pan.start}
        onMouseMove={pan.move}
        onMouseUp={pan.end}
        onMouseLeave={pan.end}
        style={{
          maxWidth: "92vw",
          maxHeight: "86vh",
          borderRadius: 12,
          boxShadow: "0 24px 64px rgba(0,0,0,0.35)",
          background: "#fff",
          transform: `translate(${pan.offset.x}px, ${pan.offset.y}px) scale(${zoom})`,
          transformOrigin: "center",
          transition: pan.isDragging ? "none" : "transform 0.08s ease",
          cursor: pan.isDragging ? "grabbing" : zoom > 1 ? "grab" : "zoom-in",
        }}
      />
    </div>
  );
}
