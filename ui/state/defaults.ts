import type {
  AiApiMode,
  AiProfile,
  AiProviderId,
  AppSettings,
  DesktopControlMode,
  MemoryKind,
  Personality,
  PetStats,
  PomodoroPhase,
  PomodoroState,
  SkillId,
} from "./types";

export const defaultAiProfileId = "default-ai-profile";
export const defaultModel = "claude-haiku-4-5-20251001";
export const defaultFavoriteModels: readonly string[] = ["claude-haiku-4-5-20251001", "gpt-4o-mini"];

export const aiProviderIds: readonly AiProviderId[] = [
  "anthropic",
  "nibbo",
  "openai",
  "deepseek",
  "gemini",
  "ollama",
  "custom",
];
export const aiApiModes: readonly AiApiMode[] = ["auto", "chat", "responses"];
export const personalities: readonly Personality[] = ["cute", "gentle", "professional", "custom"];
export const desktopControlModes: readonly DesktopControlMode[] = ["advice", "assist", "confirm", "full"];
export const memoryKinds: readonly MemoryKind[] = [
  "personality",
  "relationship",
  "goal",
  "preference",
  "fact",
  "habit",
  "note",
];
export const skillIds: readonly SkillId[] = [
  "todo",
  "pomodoro",
  "memory",
  "window",
  "screenshot",
  "desktop",
  "webSearch",
  "githubRepo",
];

export const pomodoroPhases: readonly PomodoroPhase[] = ["idle", "focus", "break"];

export const focusSeconds = 1500;
export const shortBreakSeconds = 300;
export const longBreakSeconds = 900;

export const defaultContextBudget = 4000;
export const minContextBudget = 500;
export const maxContextBudget = 128000;
export const minMaxTokens = 8192;

export const listCaps = {
  memories: 80,
  agentActionLogs: 80,
  mcpServers: 20,
  cronTasks: 50,
  customSkills: 60,
  triggersPerSkill: 12,
} as const;

export const newSessionTitle = "新会话";
export const importedSessionTitle = "导入会话";
export const migratedSessionTitle = "默认会话";

export const defaultAiProfile: Readonly<AiProfile> = Object.freeze({
  id: defaultAiProfileId,
  name: "默认 Claude",
  aiProvider: "anthropic",
  apiKey: "",
  baseUrl: "",
  model: defaultModel,
  favoriteModels: [...defaultFavoriteModels],
  aiApiMode: "auto",
});

export const defaultSettings: Readonly<AppSettings> = Object.freeze({
  aiProvider: defaultAiProfile.aiProvider,
  apiKey: defaultAiProfile.apiKey,
  baseUrl: defaultAiProfile.baseUrl,
  model: defaultAiProfile.model,
  favoriteModels: [...defaultFavoriteModels],
  aiApiMode: defaultAiProfile.aiApiMode,
  aiProfiles: [{ ...defaultAiProfile, favoriteModels: [...defaultFavoriteModels] }],
  activeAiProfileId: defaultAiProfileId,
  temperature: 0.7,
  maxTokens: 8192,
  streamOutput: true,
  personality: "cute",
  customPrompt: "",
  contextTokenBudget: defaultContextBudget,
  alwaysOnTop: true,
  petSize: 100,
  opacity: 85,
  themeColor: "#534AB7",
  enableWeather: true,
  enableTodo: true,
  enableNotification: true,
  enablePetSystem: true,
  enablePomodoro: false,
  city: "北京",
  ttsEnabled: false,
  webSearch: true,
  enabledSkills: [...skillIds],
  customSkills: [],
  mcpServers: [],
  cronTasks: [],
  onboardingDone: false,
  petName: "Nibbo",
  desktopControlMode: "advice",
});

/** Loaded once: the first stats of a pet that has never been stored. */
export const uiLoadedAt = Date.now();

export const defaultPetStats: Readonly<PetStats> = Object.freeze({
  level: 1,
  exp: 0,
  mood: 80,
  affection: 50,
  lastInteract: uiLoadedAt,
});

export const defaultPomodoro: Readonly<PomodoroState> = Object.freeze({
  phase: "idle",
  seconds: focusSeconds,
  round: 0,
  running: false,
});
