// The entry page in a plain browser and behind a stand-in of the shell: which view each window
// address shows, the titles, the end of the onboarding and the global style sheet.
import assert from "node:assert/strict";
import { readdir } from "node:fs/promises";
import { extname, join } from "node:path";
import { fileURLToPath } from "node:url";

const views = [
  ["", "onboarding-view", "Pebblo"],
  ["#/", "onboarding-view", "Pebblo"],
  ["#/onboarding", "onboarding-view", "欢迎使用Pebblo"],
  ["#/dialog", "dialog-window", "Pebblo"],
  ["#/speech", "speech-window", "Pebblo提示"],
  ["#/settings", "settings-window", "Pebblo - 设置"],
  ["#/settings/ai", "settings-window", "Pebblo - 设置"],
  ["#/image-preview", "image-preview-window", "Pebblo"],
  ["#/speech/dialog", "dialog-window", "Pebblo"],
];

async function shownViews(page) {
  return page.$$eval("#root > *", (elements) => elements.map((el) => el.dataset.testid ?? el.tagName));
}

export async function eachAddressShowsItsView({ newPage, url }) {
  for (const [hash, view, title] of views) {
    // A page of its own per address: a window loads its address once, it is not a hash change.
    const page = await newPage();
    await page.goto(url(hash));
    await page.getByTestId(view).waitFor();
    assert.deepEqual(await shownViews(page), [view], `views at ${JSON.stringify(hash)}`);
    assert.equal(await page.title(), title, `title at ${JSON.stringify(hash)}`);
    await page.close();
  }
}

export async function eachWindowLoadsOnlyItsOwnView({ newPage, url }) {
  const own = [
    ["#/onboarding", "onboarding-view", "OnboardingView"],
    ["#/dialog", "dialog-window", "DialogWindow"],
    ["#/speech", "speech-window", "SpeechWindow"],
    ["#/settings", "settings-window", "SettingsWindow"],
    ["#/image-preview", "image-preview-window", "ImagePreviewWindow"],
  ];
  // The Claude library is loaded with the first Claude call, by no view at its start.
  const everyView = [...own.map(([, , chunk]) => chunk), "PetWindow", "sdk"];
  for (const [hash, view, chunk] of own) {
    const page = await newPage();
    const scripts = [];
    page.on("request", (request) => {
      if (request.resourceType() === "script") scripts.push(new URL(request.url()).pathname.split("/").pop());
    });
    await page.goto(url(hash));
    await page.getByTestId(view).waitFor();
    const views = everyView.filter((name) => scripts.some((script) => script.startsWith(`${name}-`)));
    assert.deepEqual(views, [chunk], `${hash} loaded ${scripts.join(", ")}`);
    assert.ok(scripts[0].startsWith("index-"), `${hash} starts with the entry script: ${scripts.join(", ")}`);
    await page.close();
  }
}

export async function petAddressOffersOnboardingThenShowsThePet({ page, url }) {
  await page.goto(url());
  await page.getByTestId("onboarding-view").waitFor();
  await page.evaluate(() => (window.samePage = true));

  for (const step of ["开始配置", "继续", "进入Pebblo"]) {
    await page.getByRole("button", { name: step, exact: true }).click();
  }

  await page.getByTestId("pet-view").waitFor();
  assert.deepEqual(await shownViews(page), ["pet-view"]);
  assert.equal(await page.evaluate(() => window.samePage), true, "the pet appeared without a reload");
}

export async function inTheShellThePetWaitsForOnboarding({ page, url }) {
  await page.context().addInitScript(() => {
    window.__PEBBLO_SHELL__ = {
      invoke: async () => null,
      listen: async (event) => {
        const entry = { event };
        window.listening = [...(window.listening ?? []), entry];
        return () => (window.listening = window.listening.filter((e) => e !== entry));
      },
    };
  });
  await page.goto(url());
  // The root says when it has drawn, so the empty root is its answer, not a page still loading;
  // what the entry script held for the view's listeners is let go by then.
  await page.waitForFunction(() => document.documentElement.dataset.view === "pet");
  await page.waitForFunction(() => window.listening?.length === 2);

  // The store's own two: another window's save, and web storage back after its process ended.
  assert.deepEqual(await page.evaluate(() => window.listening.map((e) => e.event).sort()), ["store-updated", "web-storage-back"]);
  assert.deepEqual(await shownViews(page), []);
}

export async function globalStyleSheetApplies({ page, url }) {
  await page.setViewportSize({ width: 1000, height: 700 });
  await page.goto(url("#/settings"));
  await page.getByTestId("settings-window").waitFor();
  const style = (selector, property) =>
    page.$eval(selector, (el, p) => getComputedStyle(el).getPropertyValue(p).trim(), property);
  await page.evaluate(() => {
    const region = document.createElement("div");
    region.setAttribute("data-drag-region", "");
    region.id = "drag";
    document.body.append(region);
    const button = document.createElement("button");
    button.id = "off";
    button.disabled = true;
    document.body.append(button);
    document.body.style.fontFamily = "monospace";
    // Each colour variable, resolved the way a view uses it.
    for (const name of [
      "background-primary",
      "background-secondary",
      "border-primary",
      "border-secondary",
      "border-tertiary",
      "text-primary",
      "text-secondary",
    ]) {
      const probe = document.createElement("span");
      probe.id = `colors-${name}`;
      probe.style.color = `var(--color-${name})`;
      document.body.append(probe);
    }
  });

  const wide = [
    ["html", "overflow-y", "hidden"],
    ["body", "overflow-y", "hidden"],
    ["#root", "overflow-y", "hidden"],
    ["body", "background-color", "rgba(0, 0, 0, 0)"],
    ["#root", "height", "700px"],
    ["body", "margin-top", "0px"],
    ["h1", "margin-top", "0px"],
    ["h1", "box-sizing", "border-box"],
    ["#colors-background-primary", "color", "rgb(255, 255, 255)"],
    ["#colors-background-secondary", "color", "rgb(247, 248, 251)"],
    ["#colors-border-primary", "color", "rgba(17, 24, 39, 0.22)"],
    ["#colors-border-secondary", "color", "rgba(17, 24, 39, 0.12)"],
    ["#colors-border-tertiary", "color", "rgba(17, 24, 39, 0.08)"],
    ["#colors-text-primary", "color", "rgb(21, 24, 35)"],
    ["#colors-text-secondary", "color", "rgb(98, 107, 122)"],
    ["#drag", "user-select", "none"],
    ["#off", "cursor", "default"],
    ["#off", "font-family", "monospace"],
    ["input[aria-label=所在城市]", "font-family", "monospace"],
  ];
  for (const [selector, property, expected] of wide) {
    assert.equal(await style(selector, property), expected, `${selector} ${property}`);
  }

  await page.setViewportSize({ width: 760, height: 700 });
  for (const selector of ["html", "body", "#root"]) {
    assert.equal(await style(selector, "overflow-y"), "auto", `${selector} overflow at 760 px`);
  }
}

export async function entryPageIsTheOneTheProgramEmbeds({ page, url }) {
  // What the native build embeds: the entry page with its one script and one style sheet, and
  // the scripts that each window's view loads when its route is drawn.
  const dist = fileURLToPath(new URL("../../dist/", import.meta.url));
  const assets = (await readdir(join(dist, "assets"))).sort();
  assert.deepEqual(
    [...new Set(assets.map((name) => extname(name)))].sort(),
    [".css", ".js"],
    `assets: ${assets.join(", ")}`,
  );
  assert.equal(assets.filter((name) => name.endsWith(".css")).length, 1, `assets: ${assets.join(", ")}`);
  assert.deepEqual(await readdir(dist).then((names) => names.sort()), ["assets", "index.html"]);

  await page.goto(url());
  // The served text itself, before the script has touched the document.
  const entry = await page.evaluate(async () => {
    const html = await (await fetch("index.html")).text();
    const doc = new DOMParser().parseFromString(html, "text/html");
    const scripts = [...doc.querySelectorAll("script")];
    const sheets = [...doc.querySelectorAll('link[rel="stylesheet"]')];
    return {
      lang: doc.documentElement.lang,
      charset: doc.querySelector("meta[charset]")?.getAttribute("charset"),
      viewport: doc.querySelector('meta[name="viewport"]')?.getAttribute("content"),
      title: doc.title,
      scripts: scripts.map((s) => ({
        type: s.type,
        crossOrigin: s.hasAttribute("crossorigin"),
        src: s.getAttribute("src"),
      })),
      sheets: sheets.map((l) => l.getAttribute("href")),
      body: [...doc.body.children].map((el) => ({ id: el.id, children: el.childNodes.length })),
    };
  });
  const js = assets.find((name) => /^index-.*\.js$/.test(name));
  const css = assets.find((name) => name.endsWith(".css"));
  assert.deepEqual(entry, {
    lang: "zh-CN",
    charset: "UTF-8",
    viewport: "width=device-width, initial-scale=1.0",
    title: "Pebblo",
    scripts: [{ type: "module", crossOrigin: true, src: `./assets/${js}` }],
    sheets: [`./assets/${css}`],
    body: [{ id: "root", children: 0 }],
  });
}
