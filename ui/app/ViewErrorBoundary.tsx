import { Component, type ErrorInfo, type ReactNode } from "react";
import { cutText } from "../state/textCut";

export const viewFailedTitle = "页面出错了，这个窗口暂时无法显示。";
export const reloadLabel = "重新加载";

/** The error as one short line: the message when it has one, cut so the box stays small. */
export function errorLine(error: unknown): string {
  const text = error instanceof Error ? error.message || error.name : String(error);
  const cut = cutText(text, 200);
  return cut === text ? text : `${cut}…`;
}

interface Props {
  children: ReactNode;
}

interface State {
  failed: boolean;
  error: unknown;
}

/**
 * A view that throws while drawing would leave its window empty, with nothing to click: the
 * window says so instead and offers a reload, which starts the page afresh from the store.
 */
export class ViewErrorBoundary extends Component<Props, State> {
  state: State = { failed: false, error: undefined };

  static getDerivedStateFromError(error: unknown): State {
    return { failed: true, error };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error("页面绘制失败:", error, info.componentStack);
  }

  render() {
    if (!this.state.failed) return this.props.children;
    return <ViewFailed error={this.state.error} />;
  }
}

function ViewFailed({ error }: { error: unknown }) {
  return (
    <div
      role="alert"
      data-testid="view-failed"
      style={{
        margin: 8,
        padding: "10px 12px",
        borderRadius: 10,
        background: "#fff",
        color: "#1a1a2e",
        border: "1px solid rgba(0,0,0,0.12)",
        boxShadow: "0 4px 12px rgba(0,0,0,0.12)",
        fontFamily: '"Pebblo Emoji", -apple-system, "PingFang SC", sans-serif',
        fontSize: 12,
        lineHeight: 1.5,
        overflowWrap: "anywhere",
        maxHeight: "calc(100vh - 16px)",
        overflow: "auto",
        boxSizing: "border-box",
      }}
    >
      <div style={{ fontWeight: 600 }}>{viewFailedTitle}</div>
      <div data-testid="view-failed-error" style={{ color: "#888", margin: "4px 0 8px" }}>
        {errorLine(error)}
      </div>
      <button
        type="button"
        onClick={() => window.location.reload()}
        style={{ border: "none", borderRadius: 6, padding: "4px 12px", fontSize: 12, color: "#fff", background: "#534AB7", cursor: "pointer" }}
      >
        {reloadLabel}
      </button>
    </div>
  );
}
