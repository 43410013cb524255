// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { SelectMenu } from "./SelectMenu";
import { childrenText, selectOptionsOf } from "./selectOptions";

afterEach(cleanup);

describe("selectOptionsOf", () => {
  it("reads values, labels and the disabled flag of option children", () => {
    const options = selectOptionsOf([
      <option key="1" value="a">
        甲
      </option>,
      <option key="2">乙{2}</option>,
      <option key="3" value={3} disabled>
        {""}
      </option>,
      "stray text",
    ]);
    expect(options).toEqual([
      { value: "a", label: "甲", disabled: false },
      { value: "乙2", label: "乙2", disabled: false },
      { value: "3", label: "3", disabled: true },
    ]);
  });

  it.each<[unknown, string]>([
    ["文字", "文字"],
    [42, "42"],
    [["a", 1, ["b"]], "a1b"],
    [null, ""],
    [true, ""],
    [<b key="x">粗</b>, ""],
  ])("childrenText(%j)", (child, text) => {
    expect(childrenText(child as never)).toBe(text);
  });
});

function menu(value: string, onChange = vi.fn()) {
  render(
    <div>
      <SelectMenu value={value} onChange={onChange} title="模型">
        <option value="a">甲</option>
        <option value="b">乙</option>
        <option value="c" disabled>
          丙
        </option>
      </SelectMenu>
      <p>outside</p>
    </div>,
  );
  return { onChange, button: screen.getByTitle("模型") };
}

describe("SelectMenu", () => {
  it("with a value that matches no option shows the first label and highlights no row", () => {
    const { button } = menu("zzz");
    expect(button.textContent).toBe("甲");
    fireEvent.click(button);
    expect(screen.getAllByRole("option").map((o) => o.getAttribute("aria-selected"))).toEqual(["false", "false", "false"]);
  });

  it("marks the chosen value and reports a choice like a select", () => {
    const { button, onChange } = menu("b");
    expect(button.textContent).toBe("乙");
    fireEvent.click(button);
    const rows = screen.getAllByRole("option");
    expect(rows[1].getAttribute("aria-selected")).toBe("true");
    expect(rows[1].textContent).toBe("乙✓");
    fireEvent.click(rows[0]);
    expect(onChange).toHaveBeenCalledWith({ target: { value: "a" } });
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  it("ignores a disabled option", () => {
    const { button, onChange } = menu("a");
    fireEvent.click(button);
    fireEvent.click(screen.getByText("丙"));
    expect(onChange).not.toHaveBeenCalled();
    expect(screen.getByRole("listbox")).toBeTruthy();
  });

  it.each([
    ["a mouse-down outside", () => fireEvent.mouseDown(screen.getByText("outside")), true],
    ["Escape", () => fireEvent.keyDown(window, { key: "Escape" }), true],
    ["an Escape that ends an input method composition", () => fireEvent.keyDown(window, { key: "Escape", isComposing: true }), false],
    ["a mouse-down inside", () => fireEvent.mouseDown(screen.getByText("乙")), false],
  ])("%s closes it: %s", (_name, act, closes) => {
    const { button } = menu("a");
    fireEvent.click(button);
    act();
    expect(screen.queryByRole("listbox") === null).toBe(closes);
  });

  it("does not open while disabled", () => {
    render(
      <SelectMenu value="a" onChange={() => {}} disabled title="m">
        <option value="a">甲</option>
      </SelectMenu>,
    );
    fireEvent.click(screen.getByTitle("m"));
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  it("shows the value itself without options", () => {
    render(<SelectMenu value={7} onChange={() => {}} title="m" />);
    expect(screen.getByTitle("m").textContent).toBe("7");
  });
});
