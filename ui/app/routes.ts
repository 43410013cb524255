// Every window loads the same page; only the hash tells which window this is.

export type WindowRoute = "dialog" | "image-preview" | "settings" | "onboarding" | "speech" | "pet";

// Tested in this order, so "#/speech/dialog" is the dialog.
const routesByPrecedence: readonly Exclude<WindowRoute, "pet">[] = [
  "dialog",
  "image-preview",
  "settings",
  "onboarding",
  "speech",
];

/** The route of a location hash; anything unrecognised, the empty hash included, is the pet. */
export function routeFromHash(hash: string = window.location.hash): WindowRoute {
  return routesByPrecedence.find((route) => hash.includes(`/${route}`)) ?? "pet";
}

export const windowTitles: Readonly<Record<WindowRoute, string>> = {
  settings: "Pebblo - 设置",
  onboarding: "欢迎使用Pebblo",
  speech: "Pebblo提示",
  dialog: "Pebblo",
  pet: "Pebblo",
  "image-preview": "Pebblo",
};
