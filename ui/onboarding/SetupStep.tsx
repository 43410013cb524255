import { useEffect, useRef, useState } from "react";
import { writeAllKeys } from "../state/keySync";
import { useAppStore } from "../state/store";
import { isAcceptableApiKey, onboardingColors, personaCards, personaOrDefault, petNameByPersona, type PersonaId } from "./onboardingData";
import { errorColor, labelStyle, primaryButtonStyle, secondaryButtonStyle } from "./onboardingStyles";
import { StepHeading } from "./StepHeading";
import { colorWithAlpha } from "../app/colorAlpha";

const badKey = "API Key 格式看起来不对。也可以先留空，稍后在设置里填写。";

/**
 * The key field shows the key this window holds. The window reads it from the credential store
 * as it starts, which may finish after this step opened: until the user types, the field
 * follows what the window holds, so "继续" never stores an empty key over one the user never saw.
 */
function useKeyField(): [string, (text: string) => void] {
  const held = useAppStore((state) => state.settings.apiKey);
  const [text, setText] = useState(() => held);
  const typed = useRef(false);
  useEffect(() => {
    if (!typed.current) setText(held);
  }, [held]);
  const type = (value: string) => {
    typed.current = true;
    setText(value);
  };
  return [text, type];
}

export function SetupStep({ onBack, onNext }: { onBack(): void; onNext(): void }) {
  const [persona, setPersona] = useState<PersonaId>(() => personaOrDefault(useAppStore.getState().settings.personality));
  const [color, setColor] = useState(() => useAppStore.getState().settings.themeColor);
  const [key, setKey] = useKeyField();
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);
  const card = personaCards.find((c) => c.id === persona) ?? personaCards[0];

  const confirm = async () => {
    if (busy) return;
    if (!isAcceptableApiKey(key)) {
      setError(badKey);
      return;
    }
    setBusy(true);
    const store = useAppStore.getState();
    store.updateSettings({
      apiKey: key.trim(),
      personality: persona,
      themeColor: color,
      petName: petNameByPersona[persona],
      onboardingDone: false,
    });
    try {
      await writeAllKeys(useAppStore.getState().settings);
    } catch {
      // The key stays in this window's memory; the settings save writes it again.
    }
    onNext();
  };

  return (
    <>
      <StepHeading
        eyebrow="Setup"
        title="选择它的性格和颜色"
        text="API Key 可以先不填。这样前端启动流程能先跑通，后面再进入设置页接入真实对话。"
      />
      <div role="radiogroup" aria-label="性格" style={{ display: "flex", flexDirection: "column", gap: 10, marginTop: 18 }}>
        {personaCards.map((c) => {
          const selected = c.id === persona;
          return (
            <button
              key={c.id}
              type="button"
              role="radio"
              aria-checked={selected}
              aria-label={c.name}
              onClick={() => {
                setPersona(c.id);
                setColor(c.color);
              }}
              style={{
                display: "flex",
                alignItems: "center",
                gap: 12,
                width: "100%",
                padding: 10,
                textAlign: "left",
                borderRadius: 8,
                cursor: "pointer",
                color: "#151823",
                border: `1px solid ${selected ? c.color : "rgba(17,24,39,0.1)"}`,
                background: selected ? colorWithAlpha(c.color, "12") : "#fff",
              }}
            >
              <span
                aria-hidden
                style={{
                  width: 44,
                  height: 44,
                  flexShrink: 0,
                  display: "grid",
                  placeItems: "center",
                  borderRadius: 8,
                  fontWeight: 800,
                  color: c.color,
                  background: colorWithAlpha(c.color, "1f"),
                }}
              >
                {c.mark}
              </span>
              <span style={{ flex: 1, minWidth: 0 }}>
                <span style={{ display: "block", fontSize: 14, fontWeight: 700 }}>{c.name}</span>
                <span style={{ display: "block", fontSize: 12, color: "#626b7a", marginTop: 2 }}>{c.desc}</span>
              </span>
              <span
                aria-hidden
                style={{
                  width: 18,
                  height: 18,
                  flexShrink: 0,
                  borderRadius: "50%",
                  border: `2px solid ${selected ? c.color : "rgba(17,24,39,0.2)"}`,
                  // The dot is the background inside a white inset ring: an inset shadow wider than
                  // the circle's radius, the other way to draw it, paints nothing in WebKitGTK.
                  background: selected ? c.color : "transparent",
                  boxShadow: selected ? "inset 0 0 0 3px #fff" : "none",
                }}
              />
            </button>
          );
        })}
      </div>

      <div style={labelStyle}>主题色</div>
      <div style={{ display: "flex", gap: 12 }}>
        {onboardingColors.map((swatch) => (
          <button
            key={swatch}
            type="button"
            aria-label={`选择主题色 ${swatch}`}
            aria-pressed={swatch === color}
            onClick={() => setColor(swatch)}
            style={{
              width: 30,
              height: 30,
              borderRadius: "50%",
              border: "none",
              cursor: "pointer",
              background: swatch,
              boxShadow: swatch === color ? `0 0 0 2px #fff, 0 0 0 4px ${swatch}` : "none",
            }}
          />
        ))}
      </div>

      <label style={{ ...labelStyle, display: "block" }} htmlFor="onboarding-api-key">
        AI API Key
      </label>
      <input
        id="onboarding-api-key"
        type="password"
        autoComplete="off"
        placeholder="可选，稍后在设置中填写"
        value={key}
        onChange={(e) => {
          setKey(e.target.value);
          setError("");
        }}
        style={{
          width: "100%",
          height: 40,
          padding: "0 12px",
          borderRadius: 8,
          fontSize: 14,
          color: "#151823",
          background: "#fff",
          outline: "none",
          border: `1px solid ${error ? errorColor : "rgba(17,24,39,0.16)"}`,
        }}
      />
      {error && (
        <div role="alert" style={{ color: errorColor, fontSize: 12, marginTop: 6, lineHeight: 1.5 }}>
          {error}
        </div>
      )}

      <div style={{ display: "flex", gap: 10, marginTop: 22 }}>
        <button type="button" onClick={onBack} disabled={busy} style={secondaryButtonStyle}>
          返回
        </button>
        <button type="button" onClick={() => void confirm()} disabled={busy} style={primaryButtonStyle(color)}>
          继续
        </button>
      </div>

      <div
        style={{
          marginTop: 16,
          padding: "10px 12px",
          borderRadius: 8,
          background: colorWithAlpha(card.color, "14"),
          fontSize: 13,
          lineHeight: 1.6,
        }}
      >
        <strong style={{ color: card.color }}>{petNameByPersona[persona]}</strong>
        <span style={{ color: "#626b7a" }}>：{card.preview}</span>
      </div>
    </>
  );
}
