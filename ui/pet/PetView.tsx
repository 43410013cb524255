// The pet window: the pet, its mood bar and, after a click, three quick buttons. Every line the
// pet says goes to the speech bubble window.
import { type MouseEvent, useCallback, useEffect, useRef, useState } from "react";
import { invoke, isInApp } from "../app/bridge";
import { completeOnce } from "../ai/entry";
import { errorMessage } from "../dialog/attachments";
import { useAppStore } from "../state/store";
import type { AppSettings } from "../state/types";
import {
  fallbackLine,
  idleAnimations,
  moodAtMount,
  petClickPrompt,
  petLineSettings,
  petStateOf,
  sanitisePetLine,
  thinkingLine,
  type IdleAnimation,
  type PetPromptInput,
} from "./petLines";
import { useIdleSteps } from "./idleSteps";
import { PetSprite } from "./PetSprite";
import { moodColor, moodFill, moodTrack, petBody, petKeyframes, petRoot, quickButton, quickRow } from "./petStyles";
import { isSkinStorageEvent, loadSkinSet, pickSkinImage, type SkinSet } from "./skins";

const idleIntervalMs = 3500;
const clickedMs = 500;
const alertMs = 5200;
const quickButtonsMs = 4500;
const maxSpriteSize = 104;

const quickButtons = [
  { label: "聊", title: "打开对话", command: "open_dialog_window" },
  { label: "办", title: "打开待办", command: "open_todo_panel" },
  { label: "设", title: "打开设置", command: "open_settings" },
] as const;

function callShell(name: string, args: Record<string, unknown> = {}): void {
  if (!isInApp()) return;
  invoke(name, args).catch((error: unknown) => console.error(`${name} 失败:`, error));
}

function randomIdle(): IdleAnimation {
  return idleAnimations[Math.floor(Math.random() * idleAnimations.length)];
}

const backgrounds = () => [document.documentElement, document.body, document.getElementById("root")];

export function PetView() {
  const petStats = useAppStore((s) => s.petStats);
  const petEvent = useAppStore((s) => s.petEvent);
  const isLoading = useAppStore((s) => s.isLoading);
  const pomodoroRunning = useAppStore((s) => s.pomodoro.running);
  const petSize = useAppStore((s) => s.settings.petSize);
  const themeColor = useAppStore((s) => s.settings.themeColor);

  const [idle, setIdle] = useState<IdleAnimation>("bob");
  const [clicked, setClicked] = useState(false);
  const [alert, setAlert] = useState(false);
  const [showQuick, setShowQuick] = useState(false);
  const [skinSet, setSkinSet] = useState<SkinSet | null>(null);
  const lastEventId = useRef<string | undefined>(undefined);
  const clickCounter = useRef(0);
  const alertTimer = useRef<number | undefined>(undefined);
  const quickTimer = useRef<number | undefined>(undefined);
  const petRef = useRef<HTMLDivElement>(null);
  useIdleSteps(petRef, idle);

  useEffect(() => {
    setSkinSet(loadSkinSet());
    // The store writes the shared storage every second while the pomodoro runs; only a change of
    // the skin key, or a clear of everything, can change the set.
    const onStorage = (event: StorageEvent) => {
      if (isSkinStorageEvent(event)) setSkinSet(loadSkinSet());
    };
    window.addEventListener("storage", onStorage);

    const idleTimer = window.setInterval(() => setIdle(randomIdle()), idleIntervalMs);

    const store = useAppStore.getState();
    const mood = moodAtMount(store.petStats.mood, new Date().getHours());
    if (mood !== null) store.setMood(mood);

    lastEventId.current = useAppStore.getState().petEvent?.id;

    for (const el of backgrounds()) if (el) el.style.background = "transparent";

    return () => {
      window.removeEventListener("storage", onStorage);
      window.clearInterval(idleTimer);
      window.clearTimeout(alertTimer.current);
      window.clearTimeout(quickTimer.current);
      for (const el of backgrounds()) if (el) el.style.background = "";
    };
  }, []);

  const showPetLine = useCallback((text: string) => {
    window.clearTimeout(alertTimer.current);
    setAlert(true);
    callShell("show_speech_window", { text });
    alertTimer.current = window.setTimeout(() => setAlert(false), alertMs);
  }, []);

  useEffect(() => {
    if (!petEvent || petEvent.id === lastEventId.current) return;
    lastEventId.current = petEvent.id;
    showPetLine(petEvent.message);
  }, [petEvent, showPetLine]);

  const askPetLine = async (before: PetPromptInput & { settings: AppSettings }) => {
    const n = ++clickCounter.current;
    showPetLine(thinkingLine);
    let reply: string;
    try {
      reply = (await completeOnce(petClickPrompt(before), petLineSettings(before.settings))).trim();
    } catch (error) {
      if (clickCounter.current === n) showPetLine(`我现在连不上 AI：${errorMessage(error)}`);
      return;
    }
    if (clickCounter.current !== n) return;
    showPetLine(sanitisePetLine(reply) || fallbackLine);
  };

  const onPetClick = (event: MouseEvent) => {
    // The second click of a double-click opens the chat instead of asking for a second line;
    // the first went out as a single click at once, so a single click never waits to be sure.
    if (event.detail >= 2) {
      callShell("open_dialog_window");
      return;
    }
    // The prompt speaks of the pet as it was before this click's own gains.
    const { todos, petStats: stats, settings, pomodoro, memories, interact, gainExp } = useAppStore.getState();
    interact();
    gainExp(5);
    setClicked(true);
    window.setTimeout(() => setClicked(false), clickedMs);
    window.clearTimeout(quickTimer.current);
    setShowQuick(true);
    quickTimer.current = window.setTimeout(() => setShowQuick(false), quickButtonsMs);
    void askPetLine({ todos, petStats: stats, settings, pomodoro, memories });
  };

  const onQuick = (event: MouseEvent, command: string) => {
    event.stopPropagation();
    window.clearTimeout(quickTimer.current);
    setShowQuick(false);
    callShell(command);
  };

  const state = petStateOf({
    loading: isLoading,
    pomodoroRunning,
    alert,
    clicked,
    mood: petStats.mood,
    hour: new Date().getHours(),
  });
  const color = moodColor(petStats.mood, themeColor);

  return (
    <main data-testid="pet-view" data-pet-state={state} style={petRoot}>
      <style>{petKeyframes}</style>
      <div
        ref={petRef}
        className={`pet ${idle}${clicked ? " click" : ""}`}
        title="单击互动"
        data-drag-region=""
        style={petBody}
        onClick={onPetClick}
      >
        <PetSprite image={pickSkinImage(skinSet, state)} size={Math.min(petSize, maxSpriteSize)} mood={petStats.mood} />
        <div data-testid="mood-bar" title={`心情 ${petStats.mood}`} style={moodTrack}>
          <div style={moodFill(petStats.mood, color)} />
        </div>
        {showQuick && (
          <div style={quickRow}>
            {quickButtons.map((b) => (
              <button key={b.command} type="button" title={b.title} style={quickButton(themeColor)} onClick={(e) => onQuick(e, b.command)}>
                {b.label}
              </button>
            ))}
          </div>
        )}
      </div>
    </main>
  );
}
