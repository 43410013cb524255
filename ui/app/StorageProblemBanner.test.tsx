// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, test, vi } from "vitest";
import { createStorageProblems } from "../state/storageProblem";
import { StorageProblemBanner } from "./StorageProblemBanner";

afterEach(cleanup);

describe("StorageProblemBanner", () => {
  test("shows a reported problem once and hides it when dismissed", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const problems = createStorageProblems();
    render(<StorageProblemBanner problems={problems} />);
    expect(screen.queryByTestId("storage-problem")).toBeNull();

    act(() => problems.report("notSaved"));
    expect(screen.getByRole("alert").textContent).toContain("存储空间不足，最近的更改没有保存。");

    fireEvent.click(screen.getByText("知道了"));
    expect(screen.queryByTestId("storage-problem")).toBeNull();
  });
});
