// The preview window: one image from the chat, zoomed, panned and shown full screen.
import { type CSSProperties, useCallback, useEffect, useRef, useState } from "react";
import { invoke, isInApp } from "../app/bridge";
import { wheelZoom, zoomIn, zoomLabel, zoomOut } from "./previewZoom";
import { usePanDrag } from "./usePanDrag";
import { useShellEvents } from "./useShellEvents";

interface PreviewImage {
  dataUrl: string;
  name: string | null;
}

const untitled = "图片预览";

// Every page may broadcast through the shell's event operation, so the payload is checked
// rather than trusted; anything else leaves the shown image as it is.
function previewImageOf(payload: unknown): PreviewImage | null {
  if (typeof payload !== "object" || payload === null) return null;
  const { dataUrl, name } = payload as Record<string, unknown>;
  if (typeof dataUrl !== "string") return null;
  if (typeof name !== "string" && name !== null) return null;
  return { dataUrl, name };
}

const page: CSSProperties = {
  height: "100%",
  display: "flex",
  flexDirection: "column",
  background: "#17181d",
  color: "#fff",
  userSelect: "none",
  WebkitUserSelect: "none",
};

const topBar: CSSProperties = {
  height: 48,
  flex: "none",
  padding: "8px 12px",
  display: "flex",
  alignItems: "center",
  justifyContent: "space-between",
  gap: 12,
  background: "rgba(0,0,0,0.32)",
  borderBottom: "1px solid rgba(255,255,255,0.08)",
};

const title: CSSProperties = {
  minWidth: 0,
  fontSize: 13,
  opacity: 0.82,
  whiteSpace: "nowrap",
  overflow: "hidden",
  textOverflow: "ellipsis",
};

const button: CSSProperties = {
  minWidth: 34,
  height: 32,
  padding: "0 8px",
  border: "1px solid rgba(255,255,255,0.16)",
  borderRadius: 8,
  background: "rgba(255,255,255,0.1)",
  color: "#fff",
  fontSize: 13,
  fontWeight: 700,
  cursor: "pointer",
};

const note: CSSProperties = { color: "rgba(255,255,255,0.54)", fontSize: 13 };

export function ImagePreviewWindow() {
  const [image, setImage] = useState<PreviewImage | null>(null);
  // Counts the images received, so that the same picture sent again is loaded afresh.
  const [serial, setSerial] = useState(0);
  const [broken, setBroken] = useState(false);
  const [zoom, setZoom] = useState(1);
  const pan = usePanDrag();
  const stage = useRef<HTMLDivElement>(null);

  const resetPan = pan.reset;
  const reset = useCallback(() => {
    setZoom(1);
    resetPan();
  }, [resetPan]);

  const close = useCallback(() => {
    reset();
    if (!isInApp()) {
      setImage(null);
      return;
    }
    invoke("close_image_preview").catch(() => invoke("window.hide").catch(() => {}));
  }, [reset]);

  const toggleFullscreen = useCallback(() => {
    if (!isInApp()) return;
    invoke<boolean>("window.is_fullscreen")
      .then((on) => invoke("window.set_fullscreen", { value: !on }))
      .catch(() => {});
  }, []);

  useShellEvents({
    "image-preview-open": (payload) => {
      const next = previewImageOf(payload);
      if (!next) return;
      setImage(next);
      setSerial((n) => n + 1);
      setBroken(false);
      reset();
    },
  });

  // On the window, so the keys work wherever the focus is, a button just clicked included.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") close();
      else if (event.key === "0") reset();
      else if (event.key === "+" || event.key === "=") setZoom(zoomIn);
      else if (event.key === "-") setZoom(zoomOut);
      else return;
      event.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [close, reset]);

  // React registers wheel handlers as passive; only a listener of our own can keep the page
  // from scrolling.
  useEffect(() => {
    const element = stage.current;
    if (!element) return;
    const onWheel = (event: WheelEvent) => {
      event.preventDefault();
      setZoom((z) => wheelZoom(z, event.deltaY));
    };
    element.addEventListener("wheel", onWheel, { passive: false });
    return () => element.removeEventListener("wheel", onWheel);
  }, []);

  const shown = image !== null && !broken;
  const name = image?.name || untitled;

  return (
    <main data-testid="image-preview-window" style={page}>
      <header style={topBar}>
        <div style={title} data-testid="image-preview-name">
          {name}
        </div>
        <div style={{ display: "flex", gap: 7, flex: "none" }}>
          <button type="button" title="缩小" style={button} onClick={() => setZoom(zoomOut)}>
            -
          </button>
          <button type="button" title="重置大小" style={{ ...button, minWidth: 58 }} onClick={reset}>
            {zoomLabel(zoom)}
          </button>
          <button type="button" title="放大" style={button} onClick={() => setZoom(zoomIn)}>
            +
          </button>
          <button type="button" title="全屏" style={{ ...button, minWidth: 46 }} onClick={toggleFullscreen}>
            全屏
          </button>
          <button type="button" title="关闭" style={button} onClick={close}>
            x
          </button>
        </div>
      </header>
      <div
        ref={stage}
        data-testid="image-preview-stage"
        onMouseMove={pan.move}
        onMouseUp={pan.end}
        onMouseLeave={pan.end}
        style={{
          flex: 1,
          minHeight: 0,
          display: "flex",
          alignItems: "center",
          justifyContent: "center",
          overflow: "hidden",
          cursor: pan.isDragging ? "grabbing" : shown ? "grab" : "default",
        }}
      >
        {image && (
          <img
            key={serial}
            src={image.dataUrl}
            alt={name}
            draggable={false}
            onError={() => setBroken(true)}
            onDoubleClick={reset}
            onMouseDown={pan.start}
            style={{
              display: broken ? "none" : "block",
              flex: "none",
              maxWidth: "calc(100vw - 56px)",
              maxHeight: "calc(100vh - 104px)",
              transform: `translate(${pan.offset.x}px, ${pan.offset.y}px) scale(${zoom})`,
              transformOrigin: "center",
              transition: pan.isDragging ? "none" : "transform 0.08s ease",
              boxShadow: "0 18px 70px rgba(0,0,0,0.36)",
            }}
          />
        )}
        {!image && <div style={note}>点击聊天中的图片进行预览</div>}
        {broken && <div style={note}>图片无法显示</div>}
      </div>
    </main>
  );
}
