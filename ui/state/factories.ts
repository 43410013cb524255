import {
  defaultPetStats,
  defaultPomodoro,
  defaultSettings,
  newSessionTitle,
} from "./defaults";
import { collapseWhitespace, newId } from "./values";
import type {
  AiProfile,
  AppSettings,
  ChatMessage,
  ChatSession,
  CustomSkill,
  PetEvent,
  PetStats,
  PomodoroState,
} from "./types";
import { cutText } from "./textCut";

export function makePetStats(): PetStats {
  return { ...defaultPetStats, lastInteract: Date.now() };
}

export function makePomodoro(): PomodoroState {
  return { ...defaultPomodoro };
}

export function copyProfile(profile: Readonly<AiProfile>): AiProfile {
  return { ...profile, favoriteModels: [...profile.favoriteModels] };
}

function copySkill(skill: CustomSkill): CustomSkill {
  return { ...skill, triggers: [...skill.triggers] };
}

/** A copy of the defaults that shares no list with them or with another copy. */
export function copyDefaultSettings(): AppSettings {
  return {
    ...defaultSettings,
    favoriteModels: [...defaultSettings.favoriteModels],
    aiProfiles: defaultSettings.aiProfiles.map(copyProfile),
    enabledSkills: [...defaultSettings.enabledSkills],
    customSkills: defaultSettings.customSkills.map(copySkill),
    mcpServers: [...defaultSettings.mcpServers],
    cronTasks: [...defaultSettings.cronTasks],
  };
}

export function makePetEvent(message: string): PetEvent {
  return { id: newId(), message, timestamp: Date.now() };
}

export function makeSession(title: string = newSessionTitle): ChatSession {
  const now = Date.now();
  return { id: newId(), title, messages: [], createdAt: now, updatedAt: now };
}

export interface ChatState {
  messages: ChatMessage[];
  sessions: ChatSession[];
  activeSessionId: string;
}

export function makeChatState(): ChatState {
  const session = makeSession();
  return { messages: [], sessions: [session], activeSessionId: session.id };
}

/** The first 16 code units (never half a surrogate pair) of the text with its white-space runs collapsed; not trimmed. */
export function sessionTitleFrom(text: string): string {
  const title = cutText(collapseWhitespace(text), 16);
  return title === "" ? newSessionTitle : title;
}
