// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import { PetWindow } from "./PetWindow";
import { reloadLabel, viewFailedTitle } from "./ViewErrorBoundary";

vi.mock("../todos/ReminderRunner", async () => {
  const { createElement } = await import("react");
  return { ReminderRunner: () => createElement("i", { "data-testid": "reminder-runner" }) };
});
vi.mock("../settings/PetWindowSettings", () => ({ PetWindowSettings: () => null }));
vi.mock("../pet/PetView", () => ({
  PetView: () => {
    throw new TypeError("undefined is not an object (evaluating 'e.frames.length')");
  },
}));

afterEach(cleanup);

it("a pet that cannot be drawn says so and leaves the reminders running", () => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  render(<PetWindow />);
  expect(screen.getByTestId("reminder-runner")).toBeTruthy();
  expect(screen.getByRole("alert").textContent).toContain(viewFailedTitle);
  expect(screen.getByTestId("view-failed-error").textContent).toBe("undefined is not an object (evaluating 'e.frames.length')");
  expect(screen.getByRole("button", { name: reloadLabel })).toBeTruthy();
});
