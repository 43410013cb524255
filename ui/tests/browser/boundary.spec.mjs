// A view that throws while drawing: its window shows what went wrong and a reload, never an
// empty page.
import assert from "node:assert/strict";
import { openWithShell } from "./fakeShell.mjs";

const thrown = "date value is not finite in DateTimeFormat format()";

/** Runs before the app: every time format throws, as a time out of Date's range makes it do. */
function breakTimeFormats(message) {
  Object.defineProperty(Intl.DateTimeFormat.prototype, "format", {
    configurable: true,
    get() {
      return () => {
        throw new RangeError(message);
      };
    },
  });
}

export async function aViewThatThrowsShowsTheErrorAndAReloadButton({ page, url, consoleErrors }) {
  await page.addInitScript(breakTimeFormats, thrown);
  await openWithShell(page, url, "#/dialog", {
    state: { messages: [{ id: "m", role: "user", content: "hello", timestamp: 1 }] },
  });
  const notice = page.getByTestId("view-failed");
  await notice.waitFor();
  assert.equal(await page.locator("#root [data-testid=dialog-window]").count(), 0, "the view is gone");
  assert.equal(await notice.locator("div").first().textContent(), "页面出错了，这个窗口暂时无法显示。");
  assert.equal(await page.getByTestId("view-failed-error").textContent(), thrown);
  assert.ok(await notice.isVisible());
  assert.ok(consoleErrors.some((e) => e.includes(thrown)), consoleErrors.join("\n"));
  consoleErrors.length = 0;

  await page.evaluate(() => (window.__beforeReload = true));
  await Promise.all([page.waitForEvent("load"), notice.getByRole("button", { name: "重新加载" }).click()]);
  assert.equal(await page.evaluate(() => window.__beforeReload), undefined, "the page was loaded again");
  await page.getByTestId("view-failed").waitFor();
  consoleErrors.length = 0;
}
