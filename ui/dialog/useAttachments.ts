// What goes with the next message besides its text: a pending image (pasted, chosen, or a
// screenshot through the crop editor) and a pending text file.
import { useCallback, useEffect, useRef, useState } from "react";
import { invoke } from "../app/bridge";
import {
  errorMessage,
  fileReadFailedPrefix,
  parseDataUrl,
  readAttachmentAsDataUrl,
  readTextAttachment,
  type PendingImage,
  type TextFileAttachment,
} from "./attachments";
import { textFileAccept } from "./ChatComposer";

export const defaultFileAccept = `image/*,${textFileAccept}`;
export const screenshotFailedPrefix = "[截图失败] ";
const pasteFailedPrefix = "读取剪贴板图片失败：";
const croppedImageText = "请帮我分析这张截图的内容";
const cropOpenDelayMs = 200;

export interface ScreenshotResult {
  ok: boolean;
  dataUrl?: string;
  error?: string;
}

interface Composer {
  setInput(text: string): void;
  focusInput(): void;
  openChatTab(): void;
}

export function useAttachments({ setInput, focusInput, openChatTab }: Composer) {
  const [screenshot, setScreenshot] = useState<PendingImage | null>(null);
  const [fileAttachment, setFileAttachment] = useState<TextFileAttachment | null>(null);
  const [attachMenuOpen, setAttachMenuOpen] = useState(false);
  const [fileAccept, setFileAccept] = useState(defaultFileAccept);
  const [cropSource, setCropSource] = useState<string | null>(null);
  const rememberedPrompt = useRef<string | null>(null);
  const fileRef = useRef<HTMLInputElement>(null);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  const later = useCallback((ms: number, run: () => void) => {
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      run();
    }, ms);
    timers.current.add(timer);
  }, []);

  useEffect(() => {
    const pending = timers.current;
    return () => pending.forEach(clearTimeout);
  }, []);

  const attachImage = async (file: Blob) => setScreenshot(parseDataUrl(await readAttachmentAsDataUrl(file)));

  const attachFile = useCallback(async (file: File) => {
    if (file.type.startsWith("image/")) {
      try {
        await attachImage(file);
      } catch (error) {
        setFileAttachment({ name: file.name, size: file.size, content: fileReadFailedPrefix + errorMessage(error) });
      }
      return;
    }
    setFileAttachment(await readTextAttachment(file));
  }, []);

  const pasteImage = useCallback(
    async (file: File) => {
      rememberedPrompt.current = null;
      try {
        await attachImage(file);
      } catch (error) {
        setInput(pasteFailedPrefix + errorMessage(error));
      }
    },
    [setInput],
  );

  const pickAttachment = useCallback(
    (accept: string) => {
      setFileAccept(accept);
      setAttachMenuOpen(false);
      // The picker must open with the new accept list, which the input has after this render.
      later(0, () => fileRef.current?.click());
    },
    [later],
  );

  const startScreenshot = useCallback(() => {
    setAttachMenuOpen(false);
    rememberedPrompt.current = null;
    invoke("trigger_screenshot").catch((error: unknown) => setInput(screenshotFailedPrefix + errorMessage(error)));
  }, [setInput]);

  const onScreenshotResult = useCallback(
    (result: ScreenshotResult) => {
      openChatTab();
      later(cropOpenDelayMs, () => {
        if (result.ok && typeof result.dataUrl === "string") {
          setCropSource(result.dataUrl);
        } else {
          setScreenshot(null);
          setInput(screenshotFailedPrefix + (result.error ?? "未知错误"));
        }
        focusInput();
      });
    },
    [focusInput, later, openChatTab, setInput],
  );

  const applyCroppedImage = useCallback(
    (dataUrl: string) => {
      setScreenshot(parseDataUrl(dataUrl));
      setCropSource(null);
      setInput(rememberedPrompt.current ?? croppedImageText);
      rememberedPrompt.current = null;
      focusInput();
    },
    [focusInput, setInput],
  );

  const cancelCrop = useCallback(() => {
    setCropSource(null);
    rememberedPrompt.current = null;
  }, []);

  const removeScreenshot = useCallback(() => {
    setScreenshot(null);
    rememberedPrompt.current = null;
  }, []);

  /** Hands both pending attachments to a message being sent and clears them. */
  const takeAttachments = useCallback(() => {
    const taken = { image: screenshot, file: fileAttachment };
    setScreenshot(null);
    setFileAttachment(null);
    return taken;
  }, [screenshot, fileAttachment]);

  return {
    screenshot,
    fileAttachment,
    attachMenuOpen,
    fileAccept,
    cropSource,
    fileRef,
    later,
    setAttachMenuOpen,
    attachFile,
    pasteImage,
    pickAttachment,
    startScreenshot,
    onScreenshotResult,
    applyCroppedImage,
    cancelCrop,
    removeScreenshot,
    removeFile: () => setFileAttachment(null),
    rememberPrompt: (prompt: string) => {
      rememberedPrompt.current = prompt;
    },
    takeAttachments,
  };
}
