// Drawing the crop editor's canvas and cutting out its result.
import { type CropRect, type MarkSegment, cropArea, markColor, selectionBorder } from "./cropGeometry";

const dimming = "rgba(0,0,0,0.34)";

function drawMarks(ctx: CanvasRenderingContext2D, marks: readonly MarkSegment[]): void {
  ctx.save();
  ctx.strokeStyle = markColor;
  ctx.lineCap = "round";
  for (const mark of marks) {
    ctx.lineWidth = mark.width;
    ctx.beginPath();
    ctx.moveTo(mark.from.x, mark.from.y);
    ctx.lineTo(mark.to.x, mark.to.y);
    ctx.stroke();
  }
  ctx.restore();
}

/** The picture with its marks, filling the context's canvas. */
function drawPicture(ctx: CanvasRenderingContext2D, picture: CanvasImageSource, marks: readonly MarkSegment[]): void {
  const { width, height } = ctx.canvas;
  ctx.clearRect(0, 0, width, height);
  ctx.drawImage(picture, 0, 0, width, height);
  drawMarks(ctx, marks);
}

/** What the user sees: the picture, its marks and, for display only, the selection. */
export function drawEditor(
  ctx: CanvasRenderingContext2D,
  picture: CanvasImageSource,
  marks: readonly MarkSegment[],
  selection: CropRect | null,
  color: string,
  ratio: number,
): void {
  drawPicture(ctx, picture, marks);
  if (!selection) return;
  const { width, height } = ctx.canvas;
  ctx.save();
  ctx.fillStyle = dimming;
  ctx.beginPath();
  ctx.rect(0, 0, width, height);
  ctx.rect(selection.x, selection.y, selection.w, selection.h);
  ctx.fill("evenodd");
  const border = selectionBorder(ratio);
  ctx.strokeStyle = color;
  ctx.lineWidth = border.width;
  ctx.setLineDash(border.dash);
  ctx.strokeRect(selection.x + 1, selection.y + 1, selection.w - 2, selection.h - 2);
  ctx.restore();
}

function canvasOf(width: number, height: number): [HTMLCanvasElement, CanvasRenderingContext2D] {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error("无法创建画布");
  return [canvas, ctx];
}

/**
 * The PNG data URL handed back: the selected area scaled to its rounded size, or the whole
 * picture when there is no usable selection; always with the marks, never with the dimming.
 */
export function renderResult(
  picture: CanvasImageSource,
  size: { width: number; height: number },
  marks: readonly MarkSegment[],
  selection: CropRect | null,
): string {
  const [whole, wholeCtx] = canvasOf(size.width, size.height);
  drawPicture(wholeCtx, picture, marks);
  const area = cropArea(selection);
  if (!area) return whole.toDataURL("image/png");
  const [cut, cutCtx] = canvasOf(area.outWidth, area.outHeight);
  cutCtx.drawImage(whole, area.x, area.y, area.w, area.h, 0, 0, area.outWidth, area.outHeight);
  return cut.toDataURL("image/png");
}
