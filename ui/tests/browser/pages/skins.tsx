// Test-only page for the custom skins: the editor beside the pet view, as the settings page and
// the pet window share one storage, plus a lone sprite the tests can mount. Built by
// skins.spec.mjs, never by the product build.
import { createRoot } from "react-dom/client";
import { PetSprite } from "../../../pet/PetSprite";
import { PetView } from "../../../pet/PetView";
import { SkinEditor } from "../../../pet/SkinEditor";
import type { SkinImage } from "../../../pet/skins";
import "../../../app/global.css";

declare global {
  interface Window {
    makePng(width: number, height: number, fill: [number, number, number]): string;
    mountEditor(): void;
    mountSprite(image: SkinImage | null): void;
    intervalsStarted: number;
    savedDefaults: Array<SkinImage | null>;
  }
}

window.makePng = (width, height, fill) => {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext("2d")!;
  ctx.fillStyle = `rgb(${fill.join(",")})`;
  ctx.fillRect(0, 0, width, height);
  return canvas.toDataURL("image/png");
};

window.intervalsStarted = 0;
const setIntervalOf = window.setInterval.bind(window);
window.setInterval = ((handler: TimerHandler, ms?: number, ...rest: unknown[]) => {
  window.intervalsStarted++;
  return setIntervalOf(handler, ms, ...rest);
}) as typeof window.setInterval;

window.savedDefaults = [];
const root = createRoot(document.getElementById("root")!);

window.mountEditor = () =>
  root.render(
    <div style={{ display: "flex", gap: 20, padding: 12 }}>
      <div style={{ width: 360 }}>
        <SkinEditor current={null} themeColor="#534AB7" onSave={(image) => window.savedDefaults.push(image)} />
      </div>
      <div style={{ width: 160, height: 180, background: "#8fa3c8" }}>
        <PetView />
      </div>
    </div>,
  );

window.mountSprite = (image) => root.render(<PetSprite image={image} size={96} mood={90} />);
