import { Children, isValidElement, type ReactNode } from "react";

export interface SelectOption {
  value: string;
  label: string;
  disabled: boolean;
}

/** The text a child shows: texts and numbers as they are, lists joined, anything else "". */
export function childrenText(child: ReactNode): string {
  if (typeof child === "string") return child;
  if (typeof child === "number") return String(child);
  if (Array.isArray(child)) return child.map(childrenText).join("");
  return "";
}

interface OptionProps {
  value?: unknown;
  disabled?: boolean;
  children?: ReactNode;
}

/** The `<option>` children of a SelectMenu as plain rows. */
export function selectOptionsOf(children: ReactNode): SelectOption[] {
  const options: SelectOption[] = [];
  Children.forEach(children, (child) => {
    if (!isValidElement<OptionProps>(child)) return;
    const text = childrenText(child.props.children);
    const value = child.props.value === undefined ? text : String(child.props.value);
    options.push({ value, label: text === "" ? value : text, disabled: child.props.disabled === true });
  });
  return options;
}
