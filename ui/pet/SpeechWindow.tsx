// The speech bubble: the pet's current line, a one-line answer and up to three short exchanges.
// It sizes its window to the content and closes itself after a quiet time.
import { type KeyboardEvent, useCallback, useEffect, useRef, useState } from "react";
import { askToConfirm, invoke, isInApp, listen } from "../app/bridge";
import { VoiceInputButton } from "../dialog/VoiceInputButton";
import { newId } from "../state/values";
import { answerSpeechInput } from "./speechSend";
import { physicalSize, speechWindowSize, type SpeechExchange } from "./speechSize";
import * as css from "./speechStyles";

const quietMs = 12_000;
const quietAfterTalkMs = 22_000;
const focusDelayMs = 80;
const focusTries = 25;
const maxExchanges = 3;

function callShell(name: string, args: Record<string, unknown> = {}): void {
  if (isInApp()) invoke(name, args).catch(() => {});
}

function withExchange(list: readonly SpeechExchange[], added: SpeechExchange): SpeechExchange[] {
  return [...list, added].slice(-maxExchanges);
}

/** Whether the document has the keyboard; a bubble shown without focus never had it. */
function useDocumentFocus(): boolean {
  const [has, setHas] = useState(() => document.hasFocus());
  useEffect(() => {
    const on = () => setHas(true);
    const off = () => setHas(false);
    window.addEventListener("focus", on);
    window.addEventListener("blur", off);
    return () => {
      window.removeEventListener("focus", on);
      window.removeEventListener("blur", off);
    };
  }, []);
  return has;
}

export function SpeechWindow() {
  const [line, setLine] = useState("");
  const [input, setInput] = useState("");
  const [exchanges, setExchanges] = useState<SpeechExchange[]>([]);
  const [busy, setBusy] = useState(false);
  const [inputFocused, setInputFocused] = useState(false);
  const [hovering, setHovering] = useState(false);
  const documentFocused = useDocumentFocus();
  const focused = inputFocused && documentFocused;
  const inputRef = useRef<HTMLInputElement>(null);
  const hideTimer = useRef<number | undefined>(undefined);
  const focusTimer = useRef<number | undefined>(undefined);
  const refocusAfterAnswer = useRef(false);
  const cardRef = useRef<HTMLElement>(null);

  const cancelHide = useCallback(() => {
    window.clearTimeout(hideTimer.current);
    hideTimer.current = undefined;
  }, []);

  const closeSpeechBubble = useCallback(() => {
    cancelHide();
    window.clearTimeout(focusTimer.current);
    setLine("");
    setInput("");
    setExchanges([]);
    setBusy(false);
    setInputFocused(false);
    setHovering(false);
    inputRef.current?.blur();
    callShell("hide_speech_window");
  }, [cancelHide]);

  useEffect(() => {
    const receive = (payload: unknown) => {
      const text = (payload as { text?: unknown } | null)?.text;
      // A payload without a text leaves the bubble as it is.
      if (typeof text !== "string") return;
      cancelHide();
      setLine(text);
      setInput("");
      setExchanges([]);
      setBusy(false);
      window.clearTimeout(focusTimer.current);
      // On a busy machine the input may not be drawn yet when the first try comes; a few more
      // follow while nothing else has the focus.
      let tries = 0;
      const focusInput = () => {
        const input = inputRef.current;
        if (input && !input.disabled) input.focus();
        const nothingElseFocused = document.activeElement === null || document.activeElement === document.body;
        if (nothingElseFocused && ++tries < focusTries) focusTimer.current = window.setTimeout(focusInput, focusDelayMs);
      };
      focusTimer.current = window.setTimeout(focusInput, focusDelayMs);
    };
    let unmounted = false;
    let unlisten: (() => void) | undefined;
    listen("speech-message", (event) => receive(event.payload)).then(
      (stop) => {
        if (unmounted) stop();
        else unlisten = stop;
      },
      () => {},
    );
    return () => {
      unmounted = true;
      unlisten?.();
      cancelHide();
      window.clearTimeout(focusTimer.current);
    };
  }, [cancelHide]);

  useEffect(() => {
    if (line === "") return;
    const size = physicalSize(speechWindowSize(line, exchanges, busy), window.devicePixelRatio);
    callShell("resize_speech_window", { width: size.width, height: size.height });
  }, [line, exchanges, busy]);

  // The input is disabled while an answer comes, which takes the keyboard away from it; once the
  // answer is shown it gets it back, so Escape and the next line work at once, unless the user
  // went to another field meanwhile (another window keeps the keyboard: focusing an element
  // does not raise its window). A disabled input also loses the focus without always telling,
  // so the flag is read again.
  useEffect(() => {
    if (busy) return;
    const input = inputRef.current;
    const nothingElseFocused = document.activeElement === null || document.activeElement === document.body;
    if (refocusAfterAnswer.current && input && nothingElseFocused) input.focus();
    refocusAfterAnswer.current = false;
    setInputFocused(input !== null && document.activeElement === input);
  }, [busy]);

  const exchangeCount = exchanges.length;
  useEffect(() => {
    cancelHide();
    if (line === "" || input.trim() !== "" || busy || focused || hovering) return;
    hideTimer.current = window.setTimeout(closeSpeechBubble, exchangeCount > 0 ? quietAfterTalkMs : quietMs);
  }, [line, input, exchangeCount, busy, focused, hovering, cancelHide, closeSpeechBubble]);

  const sendSpeechInput = () => {
    const text = input.trim();
    if (text === "" || busy) return;
    // Sent from the keyboard (Enter in the input) or by a click on the send button.
    refocusAfterAnswer.current = cardRef.current?.contains(document.activeElement) ?? false;
    setInput("");
    setBusy(true);
    cancelHide();
    const id = newId();
    setExchanges((list) => withExchange(list, { id, prompt: text, reply: "", pending: true }));
    const show = (reply: string, pending: boolean) =>
      setExchanges((list) => list.map((e) => (e.id === id ? { ...e, reply, pending } : e)));
    void answerSpeechInput(text, { line, show, confirm: askToConfirm }).finally(() => setBusy(false));
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    // While an input method composes, Enter picks a candidate and Escape cancels the composition.
    if (event.nativeEvent.isComposing || event.keyCode === 229) return;
    if (event.key === "Enter") {
      event.preventDefault();
      sendSpeechInput();
    } else if (event.key === "Escape") {
      closeSpeechBubble();
    }
  };

  const onTranscript = (text: string) => setInput((current) => (current === "" ? text : `${current} ${text}`));
  const onVoiceUnavailable = (message: string) =>
    setExchanges((list) => withExchange(list, { id: newId(), prompt: "语音输入", reply: message, pending: false }));

  const canSend = input.trim() !== "" && !busy;
  return (
    <main data-testid="speech-window" style={css.speechPage}>
      <style>{css.speechSheet}</style>
      {line !== "" && (
        <section ref={cardRef} data-testid="speech-card" style={css.card} onMouseEnter={() => setHovering(true)} onMouseLeave={() => setHovering(false)}>
          <div data-drag-region="" style={css.header}>
            <span style={css.avatar}>☺</span>
            <div data-testid="speech-line" className="speech-scroll" style={css.lineText}>
              {line}
            </div>
            <button type="button" title="关闭" style={css.closeButton} onClick={closeSpeechBubble}>
              ×
            </button>
          </div>
          {exchanges.length > 0 && (
            <div className="speech-scroll" style={css.exchangeList}>
              {exchanges.map((e) => (
                <div key={e.id} data-testid="speech-exchange" style={{ display: "flex", flexDirection: "column", gap: 4 }}>
                  <div style={css.promptBubble}>{e.prompt}</div>
                  <div data-testid="speech-reply" style={css.replyBubble}>
                    {e.pending && e.reply === "" ? "正在想…" : e.reply}
                  </div>
                </div>
              ))}
            </div>
          )}
          <div style={css.inputRow}>
            <input
              ref={inputRef}
              value={input}
              placeholder="和我说一句…"
              disabled={busy}
              onChange={(e) => setInput(e.currentTarget.value)}
              onKeyDown={onKeyDown}
              onFocus={() => setInputFocused(true)}
              onBlur={() => setInputFocused(false)}
              style={css.textInput}
            />
            <VoiceInputButton compact color={css.speechColor} disabled={busy} onTranscript={onTranscript} onUnavailable={onVoiceUnavailable} />
            <button type="button" title="发送" disabled={!canSend} onClick={sendSpeechInput} style={css.sendButton(canSend)}>
              ↑
            </button>
          </div>
        </section>
      )}
    </main>
  );
}
