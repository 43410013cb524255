// Every window runs the same page, but each needs only its own view. Loading a view's code
// when its route is first drawn keeps the other five windows' code out of each web process,
// which is most of the memory six idle windows take. The state, the key sync and the bridge
// stay in the entry script: they have to run before any view (state/keySync.ts).

import { lazy, type ComponentType, type LazyExoticComponent } from "react";
import type { OnboardingViewProps } from "../onboarding/OnboardingView";
import type { WindowRoute } from "./routes";

type OnDemand<P> = LazyExoticComponent<ComponentType<P>> & {
  /** Starts loading the code now; the first draw then waits less, or not at all. */
  preload(): Promise<unknown>;
};

function onDemand<P extends object>(load: () => Promise<ComponentType<P>>): OnDemand<P> {
  let loading: Promise<{ default: ComponentType<P> }> | undefined;
  const start = () => (loading ??= load().then((view) => ({ default: view })));
  return Object.assign(lazy(start), { preload: start });
}

/** The view of each route; point an entry at the module that draws that window. */
export const routeViews = {
  onboarding: onDemand<OnboardingViewProps>(() => import("../onboarding/OnboardingView").then((m) => m.OnboardingView)),
  dialog: onDemand(() => import("../dialog/DialogWindow").then((m) => m.DialogWindow)),
  "image-preview": onDemand(() => import("../dialog/ImagePreviewWindow").then((m) => m.ImagePreviewWindow)),
  settings: onDemand(() => import("../settings/SettingsWindow").then((m) => m.SettingsWindow)),
  speech: onDemand(() => import("../pet/SpeechWindow").then((m) => m.SpeechWindow)),
  pet: onDemand(() => import("./PetWindow").then((m) => m.PetWindow)),
} satisfies Record<WindowRoute, unknown>;
