// A drop-down in place of the native select element, whose pop-up the transparent, frameless
// windows draw badly. It takes <option> children and reports a choice like a select does.
import { type CSSProperties, type ReactNode, useEffect, useRef, useState } from "react";
import { selectOptionsOf } from "./selectOptions";

export interface SelectChange {
  target: { value: string };
}

export interface SelectMenuProps {
  children?: ReactNode;
  value: unknown;
  onChange(event: SelectChange): void;
  compact?: boolean;
  disabled?: boolean;
  title?: string;
  width?: CSSProperties["width"];
  style?: CSSProperties;
  wrapperStyle?: CSSProperties;
}

const highlight = "#534AB7";

export function SelectMenu({
  children,
  value,
  onChange,
  compact = false,
  disabled = false,
  title,
  width,
  style,
  wrapperStyle,
}: SelectMenuProps) {
  const [open, setOpen] = useState(false);
  const wrapper = useRef<HTMLDivElement>(null);
  const options = selectOptionsOf(children);
  const current = String(value);
  const selected = options.find((o) => o.value === current) ?? options[0];

  useEffect(() => {
    if (!open) return;
    const onMouseDown = (event: MouseEvent) => {
      if (!wrapper.current?.contains(event.target as Node)) setOpen(false);
    };
    const onKeyDown = (event: KeyboardEvent) => {
      // An Escape that cancels an input method's composition is the input method's own.
      if (event.key === "Escape" && !event.isComposing) setOpen(false);
    };
    window.addEventListener("mousedown", onMouseDown);
    window.addEventListener("keydown", onKeyDown);
    return () => {
      window.removeEventListener("mousedown", onMouseDown);
      window.removeEventListener("keydown", onKeyDown);
    };
  }, [open]);

  const buttonStyle: CSSProperties = {
    width: "100%",
    height: compact ? 28 : 32,
    borderRadius: 8,
    padding: compact ? "4px 26px 4px 9px" : "5px 30px 5px 10px",
    fontSize: compact ? 11 : 13,
    color: "#1a1a2e",
    textAlign: "left",
    whiteSpace: "nowrap",
    overflow: "hidden",
    textOverflow: "ellipsis",
    border: `0.5px solid ${open ? "rgba(83,74,183,0.46)" : "rgba(0,0,0,0.12)"}`,
    background: disabled ? "#f2f2f4" : open ? "#fff" : "linear-gradient(180deg, #fff, #f7f7fa)",
    opacity: disabled ? 0.68 : 1,
    cursor: disabled ? "default" : "pointer",
    ...style,
  };

  const triangle: CSSProperties = {
    position: "absolute",
    right: compact ? 9 : 10,
    top: "50%",
    width: 0,
    height: 0,
    marginTop: -2,
    borderLeft: "4px solid transparent",
    borderRight: "4px solid transparent",
    pointerEvents: "none",
    ...(open ? { borderBottom: "5px solid rgba(83,74,183,0.78)" } : { borderTop: "5px solid rgba(80,80,95,0.58)" }),
  };

  return (
    <div
      ref={wrapper}
      style={{ position: "relative", display: "inline-block", width, minWidth: 0, flexShrink: 0, ...wrapperStyle }}
    >
      <button
        type="button"
        title={title}
        disabled={disabled}
        aria-haspopup="listbox"
        aria-expanded={open}
        style={buttonStyle}
        onClick={() => {
          if (!disabled) setOpen((was) => !was);
        }}
      >
        {selected ? selected.label : current}
      </button>
      <span aria-hidden style={triangle} />
      {open && (
        <div
          role="listbox"
          style={{
            position: "absolute",
            top: "calc(100% + 6px)",
            left: 0,
            minWidth: "100%",
            maxHeight: 240,
            overflowY: "auto",
            zIndex: 50,
            padding: 4,
            borderRadius: 10,
            background: "rgba(255,255,255,0.98)",
            backdropFilter: "blur(18px)",
            WebkitBackdropFilter: "blur(18px)",
            border: "0.5px solid rgba(0,0,0,0.1)",
            boxShadow: "0 8px 24px rgba(0,0,0,0.12)",
          }}
        >
          {options.map((option, index) => {
            const isCurrent = option.value === current;
            return (
              <div
                key={`${index}:${option.value}`}
                role="option"
                aria-selected={isCurrent}
                aria-disabled={option.disabled}
                onClick={() => {
                  if (option.disabled) return;
                  onChange({ target: { value: option.value } });
                  setOpen(false);
                }}
                style={{
                  display: "flex",
                  alignItems: "center",
                  gap: 6,
                  width: "100%",
                  minHeight: compact ? 26 : 30,
                  padding: "0 8px",
                  borderRadius: 7,
                  fontSize: compact ? 11 : 12,
                  color: isCurrent ? highlight : "#1a1a2e",
                  fontWeight: isCurrent ? 700 : 400,
                  background: isCurrent ? "rgba(83,74,183,0.1)" : "transparent",
                  opacity: option.disabled ? 0.5 : 1,
                  cursor: option.disabled ? "default" : "pointer",
                }}
              >
                <span style={{ flex: 1, minWidth: 0, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>
                  {option.label}
                </span>
                {isCurrent && <span>✓</span>}
              </div>
            );
          })}
        </div>
      )}
    </div>
  );
}
