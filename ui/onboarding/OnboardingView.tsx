import { useEffect, useRef, useState } from "react";
import { useAppStore } from "../state/store";
import { onboardingBackground } from "./onboardingStyles";
import { ReadyStep } from "./ReadyStep";
import { SetupStep } from "./SetupStep";
import { StepDots } from "./StepDots";
import { WelcomeStep } from "./WelcomeStep";

export interface OnboardingViewProps {
  /** Called once, when the user enters the pet from the last step. */
  onDone: () => void | Promise<void>;
}

const fadeMs = 180;
const stepKeys = ["welcome", "config", "done"] as const;

/** The first-run flow: a welcome, the persona, colour and key, and the hand-over to the pet. */
export function OnboardingView({ onDone }: OnboardingViewProps) {
  const [step, setStep] = useState(0);
  const [fading, setFading] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const themeColor = useAppStore((state) => state.settings.themeColor);

  useEffect(() => {
    document.body.style.background = onboardingBackground;
    return () => {
      document.body.style.background = "transparent";
      clearTimeout(timer.current);
    };
  }, []);

  const goTo = (next: number) => {
    clearTimeout(timer.current);
    setFading(true);
    timer.current = setTimeout(() => {
      setStep(next);
      setFading(false);
    }, fadeMs);
  };

  return (
    <main
      data-testid="onboarding-view"
      style={{
        height: "100%",
        display: "flex",
        alignItems: "center",
        justifyContent: "center",
        padding: 18,
        background: onboardingBackground,
        color: "#151823",
        overflow: "hidden",
      }}
    >
      <div
        style={{
          width: "100%",
          maxWidth: 430,
          maxHeight: "calc(100vh - 36px)",
          overflowY: "auto",
          padding: 24,
          borderRadius: 8,
          background: "#fff",
          border: "1px solid rgba(17,24,39,0.08)",
        }}
      >
        <StepDots step={step} color={themeColor} />
        <div
          data-step={stepKeys[step]}
          style={{
            opacity: fading ? 0 : 1,
            transform: fading ? "translateY(8px)" : "none",
            transition: `opacity ${fadeMs}ms, transform ${fadeMs}ms`,
          }}
        >
          {step === 0 && <WelcomeStep color={themeColor} onNext={() => goTo(1)} />}
          {step === 1 && <SetupStep onBack={() => goTo(0)} onNext={() => goTo(2)} />}
          {step === 2 && <ReadyStep onDone={onDone} />}
        </div>
      </div>
    </main>
  );
}
