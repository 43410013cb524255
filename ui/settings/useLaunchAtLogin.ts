import { useEffect, useRef, useState } from "react";
import { invoke, isInApp } from "../app/bridge";
import { desktopTexts } from "../app/desktopTexts";

export const launchAtLoginHint = desktopTexts.launchAtLoginHint;
const notInApp = "仅桌面应用内可用";
const updating = "正在更新系统启动项...";

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}

export interface LaunchAtLogin {
  enabled: boolean;
  busy: boolean;
  /** The row's description. */
  description: string;
  set(on: boolean): void;
}

/**
 * The system's launch-at-login entry, asked afresh each time the row mounts. The switch shows
 * only what the system answered; what arrives after the row went away is dropped.
 */
export function useLaunchAtLogin(): LaunchAtLogin {
  const [enabled, setEnabled] = useState(false);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState("");
  const mounted = useRef(true);
  const busyNow = useRef(false);

  const ask = async () => {
    const answer = await invoke<boolean>("autostart.is_enabled");
    if (mounted.current) setEnabled(answer === true);
  };

  useEffect(() => {
    mounted.current = true;
    if (!isInApp()) setMessage(notInApp);
    else
      ask().catch((error: unknown) => {
        if (mounted.current) setMessage(messageOf(error));
      });
    return () => {
      mounted.current = false;
    };
  }, []);

  const set = (on: boolean) => {
    if (busyNow.current) return;
    if (!isInApp()) {
      setMessage(notInApp);
      return;
    }
    busyNow.current = true;
    setBusy(true);
    setMessage("");
    (async () => {
      try {
        await invoke(on ? "autostart.enable" : "autostart.disable");
        await ask();
      } catch (error) {
        if (mounted.current) setMessage(messageOf(error));
      } finally {
        busyNow.current = false;
        if (mounted.current) setBusy(false);
      }
    })();
  };

  const description = message || (busy ? updating : launchAtLoginHint);
  return { enabled, busy, description, set };
}
