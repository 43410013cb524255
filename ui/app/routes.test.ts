import { describe, expect, it } from "vitest";
import { routeFromHash, windowTitles, type WindowRoute } from "./routes";

describe("routeFromHash", () => {
  it.each<[string, WindowRoute]>([
    ["", "pet"],
    ["#/", "pet"],
    ["#/dialog", "dialog"],
    ["#/settings/ai", "settings"],
    ["#/speech/dialog", "dialog"],
    ["#/image-preview", "image-preview"],
    ["#/onboarding", "onboarding"],
    ["#/speech", "speech"],
    ["#/Dialog", "pet"],
    ["#dialog", "pet"],
  ])("%j is the %s route", (hash, route) => {
    expect(routeFromHash(hash)).toBe(route);
  });
});

describe("windowTitles", () => {
  it.each<[WindowRoute, string]>([
    ["settings", "Pebblo - 设置"],
    ["onboarding", "欢迎使用Pebblo"],
    ["speech", "Pebblo提示"],
    ["dialog", "Pebblo"],
    ["pet", "Pebblo"],
    ["image-preview", "Pebblo"],
  ])("%s is titled %j", (route, title) => {
    expect(windowTitles[route]).toBe(title);
  });
});
