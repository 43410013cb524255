// Settings from any JSON value: an imported backup or the state of an older
// version. Keys the rules do not name travel along untouched.

import { aiApiModes, aiProviderIds, defaultModel, desktopControlModes, listCaps, minMaxTokens, skillIds } from "./defaults";
import { copyDefaultSettings } from "./factories";
import { clampBudget, legacyBudget } from "./history";
import { applyProfile, modelList, normaliseProfile, profileFromSettings } from "./profiles";
import { entriesOf } from "./normaliseRecords";
import {
  fieldsOf,
  isDict,
  isNonBlankText,
  isNumber,
  isText,
  nonEmptyTextOrNewId,
  numberOr,
  oneOf,
  cleanBaseUrl,
} from "./values";
import type { AiProfile, AppSettings, CronTask, CustomSkill, McpServer, SkillId } from "./types";
import { cutText } from "./textCut";

export function normaliseSkillId(value: unknown): SkillId | undefined {
  return oneOf(value, skillIds) ? value : undefined;
}

export function normaliseEnabledSkills(value: unknown): SkillId[] {
  if (!Array.isArray(value)) return [...skillIds];
  const skills: SkillId[] = [];
  for (const entry of value) {
    const id = normaliseSkillId(entry);
    if (id && !skills.includes(id)) skills.push(id);
  }
  // The repository lookup used to be part of web search; old lists lack it.
  if (skills.includes("webSearch") && !skills.includes("githubRepo")) skills.push("githubRepo");
  return skills;
}

function trimmedOrEmpty(value: unknown): string {
  return isText(value) ? value.trim() : "";
}

export function normaliseMcpServers(value: unknown): McpServer[] {
  const servers: McpServer[] = [];
  for (const entry of entriesOf(value)) {
    const v = fieldsOf(entry);
    if (!isNonBlankText(v.name)) continue;
    servers.push({
      id: nonEmptyTextOrNewId(v.id),
      name: v.name.trim(),
      command: trimmedOrEmpty(v.command),
      args: trimmedOrEmpty(v.args),
      status: v.status === "enabled" ? "enabled" : "disabled",
    });
  }
  return servers.slice(0, listCaps.mcpServers);
}

export function normaliseCronTasks(value: unknown): CronTask[] {
  const tasks: CronTask[] = [];
  for (const entry of entriesOf(value)) {
    const v = fieldsOf(entry);
    if (!isNonBlankText(v.name)) continue;
    tasks.push({
      id: nonEmptyTextOrNewId(v.id),
      name: v.name.trim(),
      schedule: trimmedOrEmpty(v.schedule),
      prompt: trimmedOrEmpty(v.prompt),
      status: v.status === "enabled" ? "enabled" : "disabled",
    });
  }
  return tasks.slice(0, listCaps.cronTasks);
}

export function normaliseCustomSkills(value: unknown): CustomSkill[] {
  const skills: CustomSkill[] = [];
  for (const entry of entriesOf(value)) {
    const v = fieldsOf(entry);
    if (!isNonBlankText(v.name) || !isNonBlankText(v.prompt)) continue;
    const now = Date.now();
    const triggers = Array.isArray(v.triggers)
      ? v.triggers.filter(isNonBlankText).map((t) => t.trim()).slice(0, listCaps.triggersPerSkill)
      : [];
    skills.push({
      id: nonEmptyTextOrNewId(v.id),
      name: cutText(v.name.trim(), 40),
      description: isText(v.description) ? cutText(v.description.trim(), 160) : "",
      triggers,
      prompt: cutText(v.prompt.trim(), 4000),
      permission: oneOf(v.permission, ["memory", "network", "desktop"] as const) ? v.permission : "none",
      status: v.status === "disabled" ? "disabled" : "enabled",
      source: oneOf(v.source, ["file", "github", "url"] as const) ? v.source : "manual",
      ...(isText(v.sourceUrl) ? { sourceUrl: cutText(v.sourceUrl.trim(), 500) } : {}),
      createdAt: numberOr(v.createdAt, now),
      updatedAt: numberOr(v.updatedAt, now),
    });
  }
  return skills.slice(0, listCaps.customSkills);
}

function normaliseProfiles(value: unknown, fallback: AiProfile): AiProfile[] {
  if (!Array.isArray(value)) return [fallback];
  const profiles = entriesOf(value).map((entry) => normaliseProfile(entry, fallback));
  return profiles.length > 0 ? profiles : [fallback];
}

export function normaliseSettings(value: unknown): AppSettings {
  const v = isDict(value) ? value : {};
  const base: AppSettings = { ...copyDefaultSettings(), ...v };
  const ruled: AppSettings = {
    ...base,
    aiProvider: oneOf(v.aiProvider, aiProviderIds) ? v.aiProvider : "anthropic",
    apiKey: v.apiKey !== undefined && v.apiKey !== null ? (v.apiKey as string) : "",
    baseUrl: isText(v.baseUrl) ? cleanBaseUrl(v.baseUrl) : "",
    model: isText(v.model) ? v.model.trim() : defaultModel,
    favoriteModels: modelList(v.favoriteModels) ?? copyDefaultSettings().favoriteModels,
    aiApiMode: oneOf(v.aiApiMode, aiApiModes) ? v.aiApiMode : "auto",
    temperature: numberOr(v.temperature, 0.7),
    maxTokens: isNumber(v.maxTokens) ? Math.max(v.maxTokens, minMaxTokens) : minMaxTokens,
    streamOutput: typeof v.streamOutput === "boolean" ? v.streamOutput : true,
    contextTokenBudget: clampBudget(v.contextTokenBudget, legacyBudget(v.memoryTurns)),
    alwaysOnTop: typeof v.alwaysOnTop === "boolean" ? v.alwaysOnTop : true,
    petSize: numberOr(v.petSize, 100),
    opacity: numberOr(v.opacity, 85),
    enabledSkills: normaliseEnabledSkills(v.enabledSkills),
    customSkills: normaliseCustomSkills(v.customSkills),
    mcpServers: normaliseMcpServers(v.mcpServers),
    cronTasks: normaliseCronTasks(v.cronTasks),
    desktopControlMode: oneOf(v.desktopControlMode, desktopControlModes) ? v.desktopControlMode : "advice",
  };
  const fallback = profileFromSettings(ruled);
  const aiProfiles = normaliseProfiles(v.aiProfiles, fallback);
  const activeId = isText(v.activeAiProfileId) && aiProfiles.some((p) => p.id === v.activeAiProfileId)
    ? v.activeAiProfileId
    : aiProfiles[0].id;
  const active = aiProfiles.find((p) => p.id === activeId) ?? aiProfiles[0];
  return applyProfile({ ...ruled, aiProfiles, activeAiProfileId: activeId }, active);
}
