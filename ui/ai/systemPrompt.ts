import type { AppSettings, CustomSkill, MemoryItem } from "../state/types";
import { memoryKindLabels, personaPrompts, type PersonaPreset } from "./persona";

type PromptSettings = Pick<AppSettings, "personality" | "customPrompt" | "customSkills">;

const skillsHeader =
  "可用的自定义技能如下。它们是安全的提示词/工作流技能，不代表你可以直接执行外部代码；涉及桌面、联网或记忆写入时仍要遵守应用权限策略。";

const memoryHeader =
  "以下是长期记忆，包含用户信息、偏好，以及Pebblo的人设/关系设定。请自然参考，不要逐条复述；如果与用户当前表达冲突，以用户当前表达为准。";

const historyNote =
  "注意：最近几轮对话内容在消息历史里；当用户问“上一轮/刚才/前面聊了什么”时，优先根据最近消息历史回答，不要只依赖长期记忆。";

const memoryBlockSize = 10;

function permissionText(permission: unknown): string {
  switch (permission) {
    case "none":
      return "无需额外权限";
    case "memory":
      return "可能使用记忆";
    case "network":
      return "可能需要联网";
    default:
      return "可能涉及桌面操作，必须请求确认";
  }
}

function skillBlock(skill: CustomSkill, n: number): string {
  const triggers = Array.isArray(skill.triggers) ? skill.triggers : [];
  return [
    `${n}. ${skill.name}`,
    skill.description ? `说明：${skill.description}` : "",
    triggers.length > 0 ? `触发词：${triggers.join("、")}` : "触发词：由用户自然表达判断",
    `权限：${permissionText(skill.permission)}`,
    `执行方式：${skill.prompt}`,
  ]
    .filter((line) => line !== "")
    .join("\n");
}

export function customSkillsBlock(settings: Pick<AppSettings, "customSkills">): string {
  const skills = Array.isArray(settings.customSkills) ? settings.customSkills : [];
  const enabled = skills.filter((skill) => skill?.status === "enabled");
  if (enabled.length === 0) return "";
  return [skillsHeader, ...enabled.map((skill, i) => skillBlock(skill, i + 1))].join("\n\n");
}

export function buildSystemPrompt(settings: PromptSettings): string {
  const personality = settings.personality as string;
  const persona =
    personality === "custom"
      ? settings.customPrompt
      : Object.hasOwn(personaPrompts, personality)
        ? personaPrompts[personality as PersonaPreset]
        : "";
  return [typeof persona === "string" ? persona : "", customSkillsBlock(settings)]
    .filter((part) => part !== "")
    .join("\n\n");
}

export function memoryPromptBlock(memories: readonly MemoryItem[]): string {
  const chosen = memories
    .filter((memory) => typeof memory.content === "string" && memory.content.trim() !== "")
    .sort((a, b) => b.confidence - a.confidence || b.updatedAt - a.updatedAt)
    .slice(0, memoryBlockSize);
  if (chosen.length === 0) return "";
  const lines = chosen.map((memory) => `- [${memoryKindLabels[memory.kind] ?? memoryKindLabels.note}] ${memory.content}`);
  return [memoryHeader, ...lines].join("\n");
}

export function wrapUserInput(input: string, memories: readonly MemoryItem[]): string {
  const block = memoryPromptBlock(memories);
  const tail = `${historyNote}\n\n用户当前输入：${input}`;
  return block === "" ? tail : `${block}\n\n${tail}`;
}
