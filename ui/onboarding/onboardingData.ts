// The choices the first-run flow offers, and its one check.
import type { Personality } from "../state/types";

export type PersonaId = Exclude<Personality, "custom">;

export interface PersonaCard {
  id: PersonaId;
  mark: string;
  name: string;
  desc: string;
  preview: string;
  color: string;
}

export const personaCards: readonly PersonaCard[] = [
  {
    id: "cute",
    mark: "Pi",
    name: "活泼可爱",
    desc: "轻快、热情，适合日常陪伴和鼓励。",
    preview: "今天也一起把事情一点点搞定吧。",
    color: "#D4537E",
  },
  {
    id: "gentle",
    mark: "Ro",
    name: "温柔知心",
    desc: "安静、细腻，适合记录状态和整理心情。",
    preview: "慢慢来，我会在旁边陪着你。",
    color: "#1D9E75",
  },
  {
    id: "professional",
    mark: "AI",
    name: "专业高效",
    desc: "简洁、直接，适合任务拆解和工作辅助。",
    preview: "告诉我目标，我来帮你理出下一步。",
    color: "#378ADD",
  },
];

export const onboardingColors: readonly string[] = ["#534AB7", "#1D9E75", "#D4537E", "#378ADD", "#D85A30"];

export const petNameByPersona: Readonly<Record<PersonaId, string>> = {
  cute: "Nibbo",
  gentle: "小柔",
  professional: "A.I.",
};

/** A stored persona as one of the cards; a custom persona or anything unknown starts as "cute". */
export function personaOrDefault(value: unknown): PersonaId {
  return value === "gentle" || value === "professional" ? value : "cute";
}

// Anthropic keys all begin with this; other providers are set up later on the AI page.
const anthropicKeyPrefix = "sk-ant-";

/** Empty is fine (the key can come later); otherwise it must look like an Anthropic key. */
export function isAcceptableApiKey(key: string): boolean {
  const t = key.trim();
  return t === "" || (t.startsWith(anthropicKeyPrefix) && t.length > 20);
}
