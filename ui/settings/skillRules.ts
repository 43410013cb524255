// Custom skills: the form's trigger text, the import file's entries, and the link rules. An
// imported skill is text only: nothing in it is ever run.
import { listCaps } from "../state/defaults";
import { newId } from "../state/values";
import type { CustomSkill, SkillId, SkillPermission, SkillSource } from "../state/types";
import { cutText } from "../state/textCut";

export interface BuiltInSkill {
  id: SkillId;
  icon: string;
  label: string;
  desc: string;
  tone: string;
}

export const builtInSkills: readonly BuiltInSkill[] = [
  { id: "todo", icon: "✓", label: "待办技能", desc: "添加、查看待办和提醒", tone: "#1D9E75" },
  { id: "pomodoro", icon: "◷", label: "番茄钟", desc: "开始、暂停和查询专注计时", tone: "#D85A30" },
  { id: "memory", icon: "◇", label: "长期记忆", desc: "写入和查看长期记忆", tone: "#7C3AED" },
  { id: "window", icon: "▣", label: "窗口操作", desc: "打开设置、对话和待办窗口", tone: "#378ADD" },
  { id: "screenshot", icon: "⌗", label: "截图分析", desc: "触发截图并交给主对话分析", tone: "#D4537E" },
  { id: "desktop", icon: "⌖", label: "桌面控制", desc: "读取屏幕信息、移动鼠标和点击", tone: "#d94b35" },
  { id: "webSearch", icon: "⌕", label: "联网搜索", desc: "通过Nibbo服务器搜索网页并带来源回答", tone: "#534AB7" },
  { id: "githubRepo", icon: "GH", label: "GitHub 项目", desc: "搜索仓库并读取 README、Release 和项目元数据", tone: "#24292f" },
];

export const skillPermissionLabels: readonly [SkillPermission, string][] = [
  ["none", "无额外权限"],
  ["memory", "可使用记忆"],
  ["network", "可能联网"],
  ["desktop", "涉及桌面确认"],
];

export const skillSourceLabels: Record<SkillSource, string> = { manual: "手动", file: "文件", github: "GitHub", url: "URL" };

export const maxCustomSkills = listCaps.customSkills;
export const maxSkillListBytes = 1024 * 1024;

function dedupe(texts: string[]): string[] {
  return [...new Set(texts)];
}

/** Cut to 12 first, then duplicates go: "a,a,b,…,l" keeps a to k. */
export function parseTriggers(text: string): string[] {
  const pieces = text
    .split(/[,，、\n]/)
    .map((t) => t.trim())
    .filter((t) => t !== "");
  return dedupe(pieces.slice(0, listCaps.triggersPerSkill));
}

const permissions: ReadonlySet<string> = new Set(["memory", "network", "desktop"]);

/** One entry of an import file, or nothing when it has no usable name or prompt. */
export function normaliseImportedSkill(
  entry: unknown,
  source: SkillSource,
  now: number,
  sourceUrl?: string,
): CustomSkill | null {
  if (entry === null) throw new Error("技能条目为空");
  if (typeof entry !== "object" || Array.isArray(entry)) return null;
  const e = entry as Record<string, unknown>;
  const name = typeof e.name === "string" ? cutText(e.name.trim(), 40) : "";
  const rawPrompt = typeof e.prompt === "string" ? e.prompt : typeof e.instructions === "string" ? e.instructions : "";
  const prompt = cutText(rawPrompt.trim(), 4000);
  if (name === "" || prompt === "") return null;
  const list = Array.isArray(e.triggers) ? e.triggers : Array.isArray(e.keywords) ? e.keywords : [];
  const triggers = dedupe(
    list.filter((t): t is string => typeof t === "string" && t.trim() !== "").map((t) => t.trim()),
  ).slice(0, listCaps.triggersPerSkill);
  const skill: CustomSkill = {
    id: newId(),
    name,
    description: typeof e.description === "string" ? cutText(e.description.trim(), 160) : "",
    triggers,
    prompt,
    permission: typeof e.permission === "string" && permissions.has(e.permission) ? (e.permission as SkillPermission) : "none",
    status: e.status === "disabled" ? "disabled" : "enabled",
    source,
    createdAt: now,
    updatedAt: now,
  };
  if (sourceUrl !== undefined) skill.sourceUrl = sourceUrl;
  return skill;
}

/** A repository page link on github.com becomes the raw file's link. */
export function toRawGithubUrl(link: string): string {
  const match = /^https:\/\/github\.com\/([^/]+)\/([^/]+)\/blob\/(.+)$/i.exec(link);
  return match ? `https://raw.githubusercontent.com/${match[1]}/${match[2]}/${match[3]}` : link;
}

export const skillLinkHosts: readonly string[] = [
  "github.com",
  "raw.githubusercontent.com",
  "gist.githubusercontent.com",
  "gist.github.com",
];
export const linkRefused = "当前只允许导入 GitHub 或 Gist 的公开 JSON 链接。";

/**
 * The first gate, on the text as typed, and then the parsed address: https, no user name or
 * password, the default port, and exactly one of the four hosts.
 */
export function isAllowedSkillLink(link: string): boolean {
  const prefix = /^https:\/\/(github\.com|raw\.githubusercontent\.com|gist\.githubusercontent\.com|gist\.github\.com)\//i;
  if (!prefix.test(link)) return false;
  let url: URL;
  try {
    url = new URL(link);
  } catch {
    return false;
  }
  return (
    url.protocol === "https:" &&
    url.username === "" &&
    url.password === "" &&
    url.port === "" &&
    skillLinkHosts.includes(url.hostname.toLowerCase())
  );
}

export interface ImportResult {
  message: string;
  skills?: CustomSkill[];
}

/** The combined list (imported ones first, cut to 60) and the message; no skills when nothing was valid. */
export function importSkills(
  data: unknown,
  existing: readonly CustomSkill[],
  source: SkillSource,
  sourceUrl?: string,
  now: number = Date.now(),
): ImportResult {
  const entries = Array.isArray(data) ? data : [data];
  const valid = entries
    .map((entry) => normaliseImportedSkill(entry, source, now, sourceUrl))
    .filter((s): s is CustomSkill => s !== null);
  if (valid.length === 0) return { message: "没有识别到有效技能。需要 name 和 prompt 字段。" };
  return { message: `已导入 ${valid.length} 个技能。`, skills: [...valid, ...existing].slice(0, maxCustomSkills) };
}
