// A fake clock that stands still from the page's first script on, so a slow load cannot carry
// it past the moment a test is about.
//
// Installing lets the fake time run with the real one until it is paused, and pausing only
// goes forward, so the clock is paused a minute ahead at once (the runner ends every test long
// before a minute) and set back to the moment once the page is ready. While the page loads the
// clock is stepped: the view's first drawing waits on a timer of its own (the reveal of a
// lazily loaded view).

/**
 * Runs `load`, then steps the held clock until `ready()` (a check that does not wait) is true,
 * and leaves the clock paused at `time`.
 */
export async function loadWithHeldClock(page, time, load, ready) {
  await page.clock.install({ time });
  await page.clock.pauseAt(time + 60_000);
  await load();
  while (!(await ready())) await page.clock.runFor(50);
  await page.clock.setSystemTime(time);
}
