// The dialog's answer to a desktop action that the permission mode wants confirmed. One
// question shows at a time and none is left open: a newer question, or the window going away,
// answers the pending one "no", so nothing unanswered ever counts as consent.
import { useCallback, useEffect, useRef, useState } from "react";
import type { DesktopAction } from "../tools/permission";

export interface PendingConfirmation {
  action: DesktopAction;
  answer(allowed: boolean): void;
}

export function useDesktopConfirmation() {
  const [confirmation, setConfirmation] = useState<PendingConfirmation | null>(null);
  const pending = useRef<PendingConfirmation | null>(null);

  const answerConfirmation = useCallback((allowed: boolean) => {
    const open = pending.current;
    pending.current = null;
    setConfirmation(null);
    open?.answer(allowed);
  }, []);

  /** The question text is the router's; the modal shows the action itself. */
  const askDesktopConfirmation = useCallback(
    (_question: string, action: DesktopAction) =>
      new Promise<boolean>((resolve) => {
        answerConfirmation(false);
        const next = { action, answer: resolve };
        pending.current = next;
        setConfirmation(next);
      }),
    [answerConfirmation],
  );

  useEffect(() => () => answerConfirmation(false), [answerConfirmation]);

  return { confirmation, askDesktopConfirmation, answerConfirmation };
}
