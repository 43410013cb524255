import type { ActionSource, NewAgentActionLog } from "../state/types";
import type { ToolResult } from "../tools/toolRouter";

export const screenshotToolName = "screenshot.capture";
export const screenshotHint = "截图已打开。选区或批注后点击使用，图片会先放到输入框里，确认后再发送给 AI。";
const failedAudit = "执行失败";

export interface ToolRecord {
  /** The assistant message that shows the result. */
  content: string;
  log: NewAgentActionLog | null;
  /** The screenshot tool opened the dialog's editor: the request goes back into its input with the picture. */
  remembersPrompt: boolean;
}

/**
 * How a handled tool result is shown and logged by the window it was asked in. Only the
 * dialog holds the screenshot editor, so only there the editor hint replaces the reply.
 */
export function toolRecord(result: ToolResult, source: ActionSource): ToolRecord {
  // A failed start has its own reply, which the hint must not cover up.
  const remembersPrompt = source === "dialog" && result.name === screenshotToolName && result.audit !== failedAudit;
  const shown = remembersPrompt ? screenshotHint : result.reply;
  const lines: string[] = [];
  if (result.name) lines.push(`工具执行记录：${result.name}`);
  if (result.audit) lines.push(`状态：${result.audit}`);
  const reply = shown === undefined ? "已完成。" : shown;
  if (reply !== "") lines.push(reply);
  const log = result.name
    ? { toolName: result.name, status: result.audit || "已处理", summary: shown || "已完成。", source }
    : null;
  return { content: lines.join("\n"), log, remembersPrompt };
}
