// Settings from any JSON value: an imported backup or the state of an older
// version. Keys the rules do not name travel along untouched.

import {
  aiApiModes,
  aiProviderIds,
  defaultModel,
  defaultSettings,
  desktopControlModes,
  listCaps,
  minMaxTokens,
  personalities,
  skillIds,
} from "./defaults";
import { copyDefaultSettings } from "./factories";
import { clampBudget, legacyBudget } from "./history";
import { applyProfile, modelList, normaliseProfile, profileFromSettings } from "./profiles";
import { entriesOf } from "./normaliseRecords";
import {
  fieldsOf,
  flagOr,
  isDict,
  isNonBlankText,
  isNumber,
  isText,
  nonEmptyTextOrNewId,
  numberOr,
  oneOf,
  cleanBaseUrl,
  textOr,
  timeOr,
} from "./values";
import type { AiProfile, AppSettings, CronTask, CustomSkill, McpServer, SkillId } from "./types";
import { cutText } from "./textCut";

export function normaliseSkillId(value: unknown): SkillId | undefined {
  return oneOf(value, skillIds) ? value : undefined;
}

/**
 * How a value is read. An import or an older stored state is tidied by every rule; the
 * current version's stored value is only repaired where a view could not draw it: pages store
 * some texts as typed (a profile's name, the MCP and task rows), and a re-read while the user
 * types (another window writes every second while the timer runs) must not trim or drop them.
 */
export type Reading = "import" | "stored";

export function normaliseEnabledSkills(value: unknown, reading: Reading = "import"): SkillId[] {
  if (!Array.isArray(value)) return [...skillIds];
  const skills: SkillId[] = [];
  for (const entry of value) {
    const id = normaliseSkillId(entry);
    if (id && !skills.includes(id)) skills.push(id);
  }
  // The repository lookup used to be part of web search; old lists lack it. A stored list of
  // this version lacks it because the user switched it off.
  if (reading === "import" && skills.includes("webSearch") && !skills.includes("githubRepo")) skills.push("githubRepo");
  return skills;
}

/** A row's text field: trimmed on import, as typed when stored. */
function rowText(value: unknown, reading: Reading): string {
  if (!isText(value)) return "";
  return reading === "import" ? value.trim() : value;
}

/** Imports drop rows without a name; a stored row may be one whose name is being typed. */
function rowEntries(value: unknown, reading: Reading): Record<string, unknown>[] {
  if (reading === "stored") return entriesOf(value).filter(isDict);
  return entriesOf(value).map(fieldsOf).filter((v) => isNonBlankText(v.name));
}

export function normaliseMcpServers(value: unknown, reading: Reading = "import"): McpServer[] {
  return rowEntries(value, reading)
    .map((v): McpServer => ({
      id: nonEmptyTextOrNewId(v.id),
      name: rowText(v.name, reading),
      command: rowText(v.command, reading),
      args: rowText(v.args, reading),
      status: v.status === "enabled" ? "enabled" : "disabled",
    }))
    .slice(0, listCaps.mcpServers);
}

export function normaliseCronTasks(value: unknown, reading: Reading = "import"): CronTask[] {
  return rowEntries(value, reading)
    .map((v): CronTask => ({
      id: nonEmptyTextOrNewId(v.id),
      name: rowText(v.name, reading),
      schedule: rowText(v.schedule, reading),
      prompt: rowText(v.prompt, reading),
      status: v.status === "enabled" ? "enabled" : "disabled",
    }))
    .slice(0, listCaps.cronTasks);
}

/** A skill's text: trimmed and cut on import, as the page saved it when stored. */
function skillText(value: unknown, limit: number, reading: Reading): string {
  if (!isText(value)) return "";
  return reading === "import" ? cutText(value.trim(), limit) : value;
}

export function normaliseCustomSkills(value: unknown, reading: Reading = "import"): CustomSkill[] {
  const skills: CustomSkill[] = [];
  for (const entry of entriesOf(value)) {
    const v = fieldsOf(entry);
    if (reading === "import" ? !isNonBlankText(v.name) || !isNonBlankText(v.prompt) : !isDict(entry)) continue;
    const now = Date.now();
    const triggers = Array.isArray(v.triggers)
      ? v.triggers
          .filter(isNonBlankText)
          .map((t) => (reading === "import" ? t.trim() : t))
          .slice(0, listCaps.triggersPerSkill)
      : [];
    skills.push({
      id: nonEmptyTextOrNewId(v.id),
      name: skillText(v.name, 40, reading),
      description: skillText(v.description, 160, reading),
      triggers,
      prompt: skillText(v.prompt, 4000, reading),
      permission: oneOf(v.permission, ["memory", "network", "desktop"] as const) ? v.permission : "none",
      status: v.status === "disabled" ? "disabled" : "enabled",
      source: oneOf(v.source, ["file", "github", "url"] as const) ? v.source : "manual",
      ...(isText(v.sourceUrl) ? { sourceUrl: skillText(v.sourceUrl, 500, reading) } : {}),
      createdAt: timeOr(v.createdAt, now),
      updatedAt: timeOr(v.updatedAt, now),
    });
  }
  return skills.slice(0, listCaps.customSkills);
}

/** Views tint with it through colorWithAlpha, which takes the short and the long hex form. */
function isThemeColor(value: unknown): value is string {
  return isText(value) && /^#(?:[0-9a-fA-F]{3}){1,2}$/.test(value);
}

const flagKeys = [
  "enableWeather",
  "enableTodo",
  "enableNotification",
  "enablePetSystem",
  "enablePomodoro",
  "ttsEnabled",
  "webSearch",
  "onboardingDone",
] as const;

function flags(v: Record<string, unknown>): Pick<AppSettings, (typeof flagKeys)[number]> {
  const out = {} as Record<(typeof flagKeys)[number], boolean>;
  for (const key of flagKeys) out[key] = flagOr(v[key], defaultSettings[key]);
  return out;
}

function normaliseProfiles(value: unknown, fallback: AiProfile, reading: Reading): AiProfile[] {
  if (!Array.isArray(value)) return [fallback];
  const profiles = entriesOf(value).map((entry) => normaliseProfile(entry, fallback, reading));
  return profiles.length > 0 ? profiles : [fallback];
}

export function normaliseSettings(value: unknown, reading: Reading = "import"): AppSettings {
  const v = isDict(value) ? value : {};
  const base: AppSettings = { ...copyDefaultSettings(), ...v };
  const ruled: AppSettings = {
    ...base,
    aiProvider: oneOf(v.aiProvider, aiProviderIds) ? v.aiProvider : "anthropic",
    // A key that is no text would break every view that trims it, and no provider takes one.
    apiKey: textOr(v.apiKey, ""),
    baseUrl: isText(v.baseUrl) ? (reading === "stored" ? v.baseUrl : cleanBaseUrl(v.baseUrl)) : "",
    model: isText(v.model) ? (reading === "stored" ? v.model : v.model.trim()) : defaultModel,
    favoriteModels: modelList(v.favoriteModels) ?? copyDefaultSettings().favoriteModels,
    aiApiMode: oneOf(v.aiApiMode, aiApiModes) ? v.aiApiMode : "auto",
    temperature: numberOr(v.temperature, 0.7),
    maxTokens: isNumber(v.maxTokens) ? Math.max(v.maxTokens, minMaxTokens) : minMaxTokens,
    streamOutput: typeof v.streamOutput === "boolean" ? v.streamOutput : true,
    contextTokenBudget: clampBudget(v.contextTokenBudget, legacyBudget(v.memoryTurns)),
    alwaysOnTop: typeof v.alwaysOnTop === "boolean" ? v.alwaysOnTop : true,
    petSize: numberOr(v.petSize, 100),
    opacity: numberOr(v.opacity, 85),
    // The views draw, format and look these up as they are: each keeps only its own type.
    personality: oneOf(v.personality, personalities) ? v.personality : defaultSettings.personality,
    customPrompt: textOr(v.customPrompt, defaultSettings.customPrompt),
    themeColor: isThemeColor(v.themeColor) ? v.themeColor : defaultSettings.themeColor,
    ...flags(v),
    city: textOr(v.city, defaultSettings.city),
    petName: textOr(v.petName, defaultSettings.petName),
    enabledSkills: normaliseEnabledSkills(v.enabledSkills, reading),
    customSkills: normaliseCustomSkills(v.customSkills, reading),
    mcpServers: normaliseMcpServers(v.mcpServers, reading),
    cronTasks: normaliseCronTasks(v.cronTasks, reading),
    desktopControlMode: oneOf(v.desktopControlMode, desktopControlModes) ? v.desktopControlMode : "advice",
  };
  const fallback = profileFromSettings(ruled);
  const aiProfiles = normaliseProfiles(v.aiProfiles, fallback, reading);
  const activeId = isText(v.activeAiProfileId) && aiProfiles.some((p) => p.id === v.activeAiProfileId)
    ? v.activeAiProfileId
    : aiProfiles[0].id;
  const active = aiProfiles.find((p) => p.id === activeId) ?? aiProfiles[0];
  return applyProfile({ ...ruled, aiProfiles, activeAiProfileId: activeId }, active);
}
