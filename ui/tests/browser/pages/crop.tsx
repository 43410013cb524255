// Test-only page for the crop editor: the browser tests open it with a picture they make
// here, drive the mouse and read back pixels. It is built by crop.spec.mjs, never by the
// product build.
import { createRoot } from "react-dom/client";
import { CropEditor } from "../../../dialog/CropEditor";
import "../../../app/global.css";

interface Pixels {
  width: number;
  height: number;
  data: number[];
}

interface Region {
  x: number;
  y: number;
  width: number;
  height: number;
}

declare global {
  interface Window {
    cropResults: string[];
    cropCancelled: number;
    makePicture(width: number, height: number, fill?: [number, number, number]): string;
    openCropEditor(dataUrl: string): void;
    /** The pixels of a decoded PNG, or of one region of it, with the whole image's size. */
    pixelsOf(dataUrl: string, region?: Region): Promise<Pixels & { imageWidth: number; imageHeight: number }>;
    editorPixels(): Pixels;
  }
}

const root = createRoot(document.getElementById("root")!);
window.cropResults = [];
window.cropCancelled = 0;

function canvasPixels(canvas: HTMLCanvasElement, region?: Region): Pixels {
  const { x, y, width, height } = region ?? { x: 0, y: 0, width: canvas.width, height: canvas.height };
  const data = canvas.getContext("2d")!.getImageData(x, y, width, height).data;
  return { width, height, data: Array.from(data) };
}

// Without a fill, every pixel differs from its neighbours, so a crop that is off by one shows.
window.makePicture = (width, height, fill) => {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext("2d")!;
  const image = ctx.createImageData(width, height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 4;
      image.data.set(fill ?? [(x * 7) % 256, (y * 11) % 256, (x + y * 3) % 256], i);
      image.data[i + 3] = 255;
    }
  }
  ctx.putImageData(image, 0, 0);
  return canvas.toDataURL("image/png");
};

window.openCropEditor = (dataUrl) => {
  root.render(
    <CropEditor
      dataUrl={dataUrl}
      color="#534AB7"
      onCancel={() => window.cropCancelled++}
      onUse={(url) => window.cropResults.push(url)}
    />,
  );
};

window.pixelsOf = async (dataUrl, region) => {
  const image = new Image();
  image.src = dataUrl;
  await image.decode();
  const canvas = document.createElement("canvas");
  canvas.width = image.naturalWidth;
  canvas.height = image.naturalHeight;
  canvas.getContext("2d")!.drawImage(image, 0, 0);
  return { ...canvasPixels(canvas, region), imageWidth: canvas.width, imageHeight: canvas.height };
};

window.editorPixels = () => canvasPixels(document.querySelector<HTMLCanvasElement>("[data-testid=crop-canvas]")!);
