import { Suspense, useEffect, useState } from "react";
import { keyRestoreFailed, loadAllKeys, syncFromStorage } from "../state/keySync";
import { useAppStore } from "../state/store";
import { invoke, isInApp, listen, releaseEarlyEvents } from "./bridge";
import { routeFromHash, windowTitles, type WindowRoute } from "./routes";
import { routeViews } from "./routeViews";
import { StorageProblemBanner } from "./StorageProblemBanner";
import { ViewErrorBoundary } from "./ViewErrorBoundary";

/**
 * Ends the onboarding. The setting goes first, so the other windows learn of it through the
 * storage event even when the native call fails; a failure is only logged.
 */
export async function completeOnboarding(): Promise<void> {
  useAppStore.getState().updateSettings({ onboardingDone: true });
  if (!isInApp()) return;
  try {
    await invoke("finish_onboarding");
  } catch (error) {
    console.error("finish_onboarding 失败:", error);
  }
}

// The settings window broadcast a save: take the stored state over ours, then bring the keys
// back from the credential store. Storage events are followed by the key sync itself, from
// before the first render (state/keySync.ts).
async function onStoreUpdated(): Promise<void> {
  try {
    await syncFromStorage();
    await loadAllKeys();
  } catch (error) {
    console.error(keyRestoreFailed, error);
  }
}

async function loadKeysAtStart(): Promise<void> {
  try {
    await loadAllKeys();
  } catch (error) {
    console.error(keyRestoreFailed, error);
  }
}

/** The root of every window: picks the window's view from the hash and keeps its store in step. */
export function AppRoot() {
  const [route, setRoute] = useState<WindowRoute>(() => routeFromHash());
  const onboardingDone = useAppStore((state) => state.settings.onboardingDone);

  useEffect(() => {
    const onHashChange = () => setRoute(routeFromHash());
    window.addEventListener("hashchange", onHashChange);
    return () => window.removeEventListener("hashchange", onHashChange);
  }, []);

  useEffect(() => {
    document.title = windowTitles[route];
  }, [route]);

  useEffect(() => {
    if (!isInApp()) return;

    const onSignal = () => void onStoreUpdated();

    // The listening is set up asynchronously; an unmount that comes first still has to undo it.
    let unmounted = false;
    let unlisten: (() => void) | undefined;
    listen("store-updated", onSignal).then(
      (stop) => {
        if (unmounted) stop();
        else unlisten = stop;
      },
      (error: unknown) => console.error("监听 store-updated 失败:", error),
    );

    void loadKeysAtStart();

    return () => {
      unmounted = true;
      unlisten?.();
    };
  }, []);

  return (
    <>
      {/* Outside the suspense, so a view whose code fails to load is caught as well. */}
      <ViewErrorBoundary key={route}>
        {/* The view's code arrives in a moment; the window shows nothing until it has. */}
        <Suspense fallback={null}>
          <RouteView route={route} onboardingDone={onboardingDone} />
          <ViewDrawn route={route} />
        </Suspense>
      </ViewErrorBoundary>
      <StorageProblemBanner />
    </>
  );
}

// The page has loaded before its view has: the view's code comes after. The page says which
// view it has drawn, for whatever drives the windows from outside (the end-to-end suites).
// Its effect runs after the view's own, so the view's listeners have taken the held events.
function ViewDrawn({ route }: { route: WindowRoute }) {
  useEffect(() => {
    document.documentElement.dataset.view = route;
    releaseEarlyEvents();
  }, [route]);
  return null;
}

function RouteView({ route, onboardingDone }: { route: WindowRoute; onboardingDone: boolean }) {
  const { onboarding: OnboardingView, pet: PetWindow } = routeViews;
  switch (route) {
    case "onboarding":
      return <OnboardingView onDone={completeOnboarding} />;
    case "pet":
      if (onboardingDone) return <PetWindow />;
      // In the program the onboarding has a window of its own; the pet window stays empty
      // until it is done. A plain browser has no such window, so the pet route offers it.
      return isInApp() ? null : <OnboardingView onDone={completeOnboarding} />;
    default: {
      const View = routeViews[route];
      return <View />;
    }
  }
}
