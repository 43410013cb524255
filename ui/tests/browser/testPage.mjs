// A test-only page (tests/browser/pages/NAME.tsx) bundled with Vite in memory and served
// through request interception on the runner's origin, so neither the product's entry page
// nor its build changes.
import react from "@vitejs/plugin-react";
import { fileURLToPath } from "node:url";
import { build } from "vite";

const uiDir = fileURLToPath(new URL("../..", import.meta.url));
const bundles = new Map();

function bundleOf(name) {
  if (!bundles.has(name)) {
    const entry = fileURLToPath(new URL(`./pages/${name}.tsx`, import.meta.url));
    bundles.set(
      name,
      build({
        root: uiDir,
        configFile: false,
        logLevel: "silent",
        plugins: [react()],
        build: {
          write: false,
          minify: false,
          cssCodeSplit: false,
          assetsInlineLimit: 100_000_000,
          rolldownOptions: { input: entry, output: { codeSplitting: false } },
        },
      }).then((result) => {
        const files = {};
        for (const file of (Array.isArray(result) ? result[0] : result).output) {
          files[file.fileName.endsWith(".js") ? "script" : "style"] = file.code ?? file.source;
        }
        return files;
      }),
    );
  }
  return bundles.get(name);
}

/** Opens pages/NAME.tsx in `page` at <origin>/NAME-test/index.html. */
export async function openTestPage(page, url, name) {
  const files = await bundleOf(name);
  const prefix = `/${name}-test/`;
  const base = `${new URL(url()).origin}${prefix}`;
  const pageHtml = `<!doctype html><html lang="zh-CN"><head><meta charset="UTF-8"><title>${name}</title>
<link rel="stylesheet" href="${name}.css"><script type="module" src="${name}.js"></script></head>
<body><div id="root"></div></body></html>`;
  const bodies = {
    "index.html": ["text/html; charset=utf-8", pageHtml],
    [`${name}.js`]: ["text/javascript; charset=utf-8", files.script],
    [`${name}.css`]: ["text/css; charset=utf-8", files.style ?? ""],
  };
  await page.route(`${base}*`, (route) => {
    const [contentType, body] = bodies[new URL(route.request().url()).pathname.slice(prefix.length)] ?? [];
    return body === undefined ? route.fulfill({ status: 404 }) : route.fulfill({ contentType, body });
  });
  await page.goto(`${base}index.html`);
}
