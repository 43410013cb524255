import { useEffect, useRef, useState } from "react";
import { getSpeechRecognition, transcriptOf, type SpeechRecognitionLike } from "./speechRecognition";
import { colorWithAlpha } from "../app/colorAlpha";

export interface VoiceInputButtonProps {
  color: string;
  disabled?: boolean;
  compact?: boolean;
  onTranscript(text: string): void;
  onUnavailable(message: string): void;
}

export const voiceUnavailableText = "当前环境不支持语音输入";
const voiceFailedText = "语音输入失败，请检查麦克风权限";
const voiceStartFailedText = "语音输入启动失败";

export function VoiceInputButton({ color, disabled = false, compact = false, onTranscript, onUnavailable }: VoiceInputButtonProps) {
  const [listening, setListening] = useState(false);
  const recognition = useRef<SpeechRecognitionLike | null>(null);
  const available = getSpeechRecognition() !== undefined;
  // The recognition answers long after the click; it must reach the input as it is by then.
  const callbacks = useRef({ onTranscript, onUnavailable });
  callbacks.current = { onTranscript, onUnavailable };

  // A recognition left running when the composer goes away would still call back into it.
  useEffect(
    () => () => {
      const running = recognition.current;
      if (!running) return;
      running.onresult = running.onerror = running.onend = null;
      running.stop();
    },
    [],
  );

  const click = () => {
    if (disabled) return;
    if (listening) {
      recognition.current?.stop();
      setListening(false);
      return;
    }
    const Recognition = getSpeechRecognition();
    if (!Recognition) {
      callbacks.current.onUnavailable(voiceUnavailableText);
      return;
    }
    let last: string | null = null;
    try {
      const r = new Recognition();
      r.lang = "zh-CN";
      r.continuous = false;
      r.interimResults = true;
      r.onresult = (event) => {
        const text = transcriptOf(event).trim();
        if (text !== "") last = text;
      };
      r.onerror = () => {
        setListening(false);
        callbacks.current.onUnavailable(voiceFailedText);
      };
      r.onend = () => {
        setListening(false);
        if (recognition.current === r) recognition.current = null;
        if (last !== null) callbacks.current.onTranscript(last);
      };
      recognition.current = r;
      setListening(true);
      r.start();
    } catch {
      recognition.current = null;
      setListening(false);
      callbacks.current.onUnavailable(voiceStartFailedText);
    }
  };

  const size = compact ? 28 : 38;
  return (
    <button
      type="button"
      title={listening ? "停止语音输入" : available ? "语音输入" : voiceUnavailableText}
      disabled={disabled}
      onClick={click}
      style={{
        width: size,
        height: size,
        flexShrink: 0,
        borderRadius: compact ? "50%" : 10,
        border: listening ? `1px solid ${color}` : "0.5px solid var(--color-border-secondary)",
        color: listening ? color : "#8d92a6",
        background: listening ? colorWithAlpha(color, "18") : "rgba(255,255,255,0.85)",
        opacity: disabled ? 0.45 : 1,
        fontSize: compact ? 13 : 15,
        cursor: disabled ? "default" : "pointer",
      }}
    >
      {listening ? "●" : "🎙"}
    </button>
  );
}
