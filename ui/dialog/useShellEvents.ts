import { useEffect, useRef } from "react";
import { isInApp, listen, type UnlistenFn } from "../app/bridge";

export type EventHandlers = Record<string, (payload: unknown) => void>;

/**
 * Listens to native events while the view is mounted, only inside the program. The handlers
 * may change on every render; the listeners stay and call the latest ones.
 */
export function useShellEvents(handlers: EventHandlers): void {
  const latest = useRef(handlers);
  latest.current = handlers;
  const names = Object.keys(handlers).join("\n");

  useEffect(() => {
    if (!isInApp()) return;
    let unmounted = false;
    const stops: UnlistenFn[] = [];
    for (const name of names.split("\n")) {
      // Listening starts asynchronously; an unmount that comes first still has to undo it.
      listen(name, (event) => latest.current[name]?.(event.payload)).then(
        (stop) => {
          if (unmounted) stop();
          else stops.push(stop);
        },
        (error: unknown) => console.error(`监听 ${name} 失败:`, error),
      );
    }
    return () => {
      unmounted = true;
      stops.forEach((stop) => stop());
    };
  }, [names]);
}
