// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, expect, it } from "vitest";
import { SkinEditor } from "./SkinEditor";
import { skinStorageKey } from "./skins";
import { undrawableSkinSets } from "./testing/undrawableSkins";

afterEach(() => {
  cleanup();
  localStorage.clear();
});

it.each(undrawableSkinSets)("opens on a stored set with %s as on no image", (_, stored) => {
  localStorage.setItem(skinStorageKey, stored);
  render(<SkinEditor current={null} themeColor="#534AB7" onSave={() => {}} />);
  expect(screen.getByText("默认状态未设置")).toBeTruthy();
  expect(screen.queryByTestId("skin-dot-default")).toBeNull();
});
