// @vitest-environment jsdom
// What jsdom can show of the editor: modes, buttons and the canvas size. What is drawn and
// handed back needs a real canvas; the browser tests cover that.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { CropEditor } from "./CropEditor";

// jsdom decodes no images: this one "loads" any data URL with the size written into it.
class FakeImage {
  onload: (() => void) | null = null;
  onerror: (() => void) | null = null;
  naturalWidth = 0;
  naturalHeight = 0;
  set src(url: string) {
    const size = /size=(\d+)x(\d+)/.exec(url);
    setTimeout(() => {
      if (!size) return this.onerror?.();
      this.naturalWidth = Number(size[1]);
      this.naturalHeight = Number(size[2]);
      this.onload?.();
    });
  }
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.stubGlobal("Image", FakeImage);
  // jsdom has no 2D context and says so on the console; the editor then simply draws nothing.
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

function open(dataUrl: string) {
  const onCancel = vi.fn();
  const onUse = vi.fn();
  const view = render(<CropEditor dataUrl={dataUrl} color="#534AB7" onCancel={onCancel} onUse={onUse} />);
  return { onCancel, onUse, view };
}

const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const canvas = () => screen.getByTestId("crop-canvas") as HTMLCanvasElement;

describe("CropEditor", () => {
  test("opens in select mode; the draw mode has the crosshair and the active colours", () => {
    open("data:image/png;size=40x30");
    expect(button("选区").getAttribute("aria-pressed")).toBe("true");
    expect(canvas().style.cursor).toBe("default");

    fireEvent.click(button("批注"));
    expect(button("批注").getAttribute("aria-pressed")).toBe("true");
    expect(button("选区").getAttribute("aria-pressed")).toBe("false");
    expect(canvas().style.cursor).toBe("crosshair");
    expect(button("批注").style.background).toBe("rgb(83, 74, 183)");
    expect(button("选区").style.color).toBe("rgb(102, 102, 102)");
  });

  test("the canvas takes the picture's natural size, at least 1 × 1", async () => {
    open("data:image/png;size=40x30");
    await act(() => vi.runAllTimersAsync());
    expect([canvas().width, canvas().height]).toEqual([40, 30]);

    cleanup();
    open("data:image/png;size=0x0");
    await act(() => vi.runAllTimersAsync());
    expect([canvas().width, canvas().height]).toEqual([1, 1]);
  });

  test("nothing can be used before the picture has loaded; 取消 always closes", async () => {
    const { onCancel, onUse } = open("data:image/png;size=40x30");
    expect(button("使用整张").disabled).toBe(true);
    expect(button("使用选区").disabled).toBe(true);
    fireEvent.click(button("取消"));
    expect(onCancel).toHaveBeenCalledTimes(1);

    await act(() => vi.runAllTimersAsync());
    expect(button("使用整张").disabled).toBe(false);
    expect(button("使用选区").disabled).toBe(false);
    expect(onUse).not.toHaveBeenCalled();
  });

  test("a picture that cannot be decoded says so and offers only 取消", async () => {
    open("data:image/png;base64,broken");
    await act(() => vi.runAllTimersAsync());
    expect(screen.getByText("截图无法显示，请取消后重新截图。")).toBeTruthy();
    expect(button("使用整张").disabled).toBe(true);
    expect(button("使用选区").disabled).toBe(true);
    expect(button("取消").disabled).toBe(false);
  });

  test("a new capture keeps the mode and loads the new picture", async () => {
    const { onCancel, onUse, view } = open("data:image/png;size=40x30");
    await act(() => vi.runAllTimersAsync());
    fireEvent.click(button("批注"));

    view.rerender(<CropEditor dataUrl="data:image/png;size=64x48" color="#534AB7" onCancel={onCancel} onUse={onUse} />);
    expect(button("使用整张").disabled).toBe(true);
    await act(() => vi.runAllTimersAsync());
    expect([canvas().width, canvas().height]).toEqual([64, 48]);
    expect(button("批注").getAttribute("aria-pressed")).toBe("true");
  });
});
