import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { readFileSync } from "node:fs";

const { version } = JSON.parse(readFileSync(new URL("./package.json", import.meta.url), "utf8")) as { version: string };

// The native backend the embedded UI runs on; it picks the texts that name the desktop's parts
// (app/desktopTexts.ts). A build for another backend sets PEBBLO_DESKTOP.
const desktop = process.env.PEBBLO_DESKTOP ?? (process.platform === "win32" ? "windows" : "linux");

export default defineConfig({
  plugins: [react()],
  base: "./",
  define: { __PEBBLO_VERSION__: JSON.stringify(version), __PEBBLO_DESKTOP__: JSON.stringify(desktop) },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // The native build embeds every file that lands here. The page keeps one module script
    // and one style sheet; each window's view comes as a chunk of its own when its route is
    // drawn (app/routeViews.tsx). A view's own imports are fetched beside it (module preload,
    // no polyfill: the web view has it); nothing of the other windows' views is.
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    assetsInlineLimit: 100_000_000,
  },
  server: { port: 1420, strictPort: true },
  test: {
    include: ["**/*.test.{ts,tsx}"],
    exclude: ["node_modules/**", "dist/**", "tests/browser/**"],
    environment: "node",
    setupFiles: ["tests/unitSetup.ts"],
    // A bound against a hang, not a speed the machine must have.
    testTimeout: 60_000,
  },
});
