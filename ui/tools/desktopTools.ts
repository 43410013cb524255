// The skills that act on the desktop: the program's own windows, the screenshot and the
// mouse. Each action passes the permission policy before any command is called.
import { invoke } from "../app/bridge";
import { errorMessage } from "../dialog/attachments";
import type { ToolContext, ToolResult } from "./toolRouter";
import { parseCoordinates } from "./coordinates";
import {
  decidePermission,
  desktopActionConfirmText,
  desktopActionDenyReply,
  type DesktopAction,
} from "./permission";

/** Nothing when the action may go on; otherwise the refusal to answer with, which names no tool. */
export async function guardDesktopAction(action: DesktopAction, context: ToolContext): Promise<ToolResult | undefined> {
  const decision = decidePermission(context.settings, action);
  if (decision === "allow") return undefined;
  if (decision === "deny") {
    return {
      handled: true,
      audit: `已拒绝：${action.title}`,
      reply: desktopActionDenyReply(context.settings.desktopControlMode, action),
    };
  }
  const confirmed = context.confirmDesktopAction
    ? await context.confirmDesktopAction(desktopActionConfirmText(action), action)
    : false;
  if (confirmed === true) return undefined;
  return { handled: true, audit: `用户取消：${action.title}`, reply: `已取消：${action.title}` };
}

interface WindowCase {
  pattern: RegExp;
  title: string;
  description: string;
  command: string;
  reply: string;
  openTab?: "todo";
}

const windowCases: readonly WindowCase[] = [
  {
    pattern: /(打开|进入|显示).*(设置)/u,
    title: "打开设置窗口",
    description: "打开应用自己的设置窗口。",
    command: "open_settings",
    reply: "已打开设置。",
  },
  {
    pattern: /(打开|进入|显示).*(对话|聊天|主窗口)/u,
    title: "打开对话窗口",
    description: "打开应用自己的 AI 对话窗口。",
    command: "open_dialog_window",
    reply: "已打开对话窗口。",
  },
  {
    pattern: /(打开|进入|显示).*(待办|任务)/u,
    title: "打开待办面板",
    description: "打开应用自己的待办面板。",
    command: "open_todo_panel",
    reply: "已打开待办面板。",
    openTab: "todo",
  },
];

export async function runWindowTool(text: string, context: ToolContext): Promise<ToolResult> {
  const found = windowCases.find((row) => row.pattern.test(text));
  if (!found) return { handled: false };
  const refused = await guardDesktopAction(
    { capability: "window.control", risk: "low", title: found.title, description: found.description },
    context,
  );
  if (refused) return refused;
  // The window may already be open; the answer is the same either way.
  await invoke(found.command).catch(() => undefined);
  const result: ToolResult = { handled: true, name: "window.open", audit: "已执行", reply: found.reply };
  if (found.openTab) result.openTab = found.openTab;
  return result;
}

const screenshotPattern = /(截图|截屏|屏幕).*?(分析|看看|识别|问)/u;

export async function runScreenshotTool(text: string, context: ToolContext): Promise<ToolResult> {
  if (!screenshotPattern.test(text)) return { handled: false };
  const name = "screenshot.capture";
  try {
    const refused = await guardDesktopAction(
      {
        capability: "screen.read",
        risk: "medium",
        title: "截图分析屏幕",
        description: "启动截图工具，让用户选择区域后交给 AI 分析。",
      },
      context,
    );
    if (refused) return refused;
    // The picture arrives later in the dialog, with the screenshot event.
    await invoke("trigger_screenshot");
    return { handled: true, name, audit: "已执行", reply: "已启动截图，选好区域后我会继续分析。" };
  } catch (error) {
    return { handled: true, name, audit: "执行失败", reply: `截图启动失败：${errorMessage(error)}` };
  }
}

interface DesktopCase {
  name: "desktop.screen" | "desktop.mouse";
  action: DesktopAction;
  failurePrefix: string;
  /** Calls the commands in order and gives the reply; the first failure ends it. */
  run(): Promise<string>;
}

/** Coordinates can be of any size; they are always shown with all their digits. */
function decimal(n: number): string {
  return Number.isInteger(n) && !Number.isSafeInteger(n) ? BigInt(n).toString() : String(n);
}

const clickVerbs = /(点击|单击|点一下)/u;
const moveVerbs = /(移动|移到|移动鼠标|把鼠标)/u;

function desktopCaseOf(text: string): DesktopCase | undefined {
  if (/(屏幕|显示器).*(多大|尺寸|分辨率|大小)/u.test(text)) {
    return {
      name: "desktop.screen",
      action: {
        capability: "screen.read",
        risk: "low",
        title: "读取屏幕尺寸",
        description: "获取当前主屏幕的宽高，用于定位鼠标或解释界面位置。",
      },
      failurePrefix: "读取屏幕尺寸失败：",
      run: async () => {
        const size = await invoke<{ width: number; height: number }>("desktop_get_screen_size");
        return `当前屏幕尺寸是 ${decimal(size.width)} × ${decimal(size.height)}。`;
      },
    };
  }
  if (/(鼠标|光标).*(在哪|位置|坐标)/u.test(text)) {
    return {
      name: "desktop.screen",
      action: { capability: "mouse.control", risk: "low", title: "读取鼠标位置", description: "获取当前鼠标光标坐标。" },
      failurePrefix: "读取鼠标位置失败：",
      run: async () => {
        const at = await invoke<{ x: number; y: number }>("desktop_get_cursor_position");
        return `当前鼠标位置是 x=${decimal(at.x)}, y=${decimal(at.y)}。`;
      },
    };
  }
  const clickAt = parseCoordinates(text, clickVerbs);
  if (clickAt) {
    const [x, y] = [decimal(clickAt.x), decimal(clickAt.y)];
    return {
      name: "desktop.mouse",
      action: {
        capability: "mouse.control",
        risk: "medium",
        title: `移动并点击 (${x}, ${y})`,
        description: `把鼠标移动到 x=${x}, y=${y}，然后执行一次左键单击。`,
        details: ["请确认目标位置不是删除、支付、发送消息或其他敏感按钮。"],
      },
      failurePrefix: "鼠标点击失败：",
      run: async () => {
        await invoke("desktop_move_mouse", { x: clickAt.x, y: clickAt.y });
        await invoke("desktop_left_click");
        return `已移动到 x=${x}, y=${y} 并单击。`;
      },
    };
  }
  const moveTo = parseCoordinates(text, moveVerbs);
  if (moveTo) {
    const [x, y] = [decimal(moveTo.x), decimal(moveTo.y)];
    return {
      name: "desktop.mouse",
      action: {
        capability: "mouse.control",
        risk: "medium",
        title: `移动鼠标到 (${x}, ${y})`,
        description: `把鼠标移动到屏幕坐标 x=${x}, y=${y}。`,
      },
      failurePrefix: "移动鼠标失败：",
      run: async () => {
        await invoke("desktop_move_mouse", { x: moveTo.x, y: moveTo.y });
        return `已移动鼠标到 x=${x}, y=${y}。`;
      },
    };
  }
  if (/(点击|单击|点一下).*(当前位置|当前鼠标|这里)/u.test(text)) {
    return {
      name: "desktop.mouse",
      action: {
        capability: "mouse.control",
        risk: "medium",
        title: "点击当前鼠标位置",
        description: "在当前鼠标所在位置执行一次左键单击。",
        details: ["请确认当前鼠标位置不是删除、支付、发送消息或其他敏感按钮。"],
      },
      failurePrefix: "鼠标点击失败：",
      run: async () => {
        await invoke("desktop_left_click");
        return "已在当前鼠标位置单击。";
      },
    };
  }
  return undefined;
}

export async function runDesktopTool(text: string, context: ToolContext): Promise<ToolResult> {
  const found = desktopCaseOf(text);
  if (!found) return { handled: false };
  const refused = await guardDesktopAction(found.action, context);
  if (refused) return refused;
  try {
    return { handled: true, name: found.name, audit: "已执行", reply: await found.run() };
  } catch (error) {
    return { handled: true, name: found.name, audit: "执行失败", reply: found.failurePrefix + errorMessage(error) };
  }
}
