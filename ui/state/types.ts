// Records of the client store. Field order here is also the order in which
// the records are built and therefore the order in which they are stored.

export type Role = "user" | "assistant";

export interface ImageAttachment {
  id: string;
  type: "image";
  name?: string;
  dataUrl: string;
  mimeType: string;
}

export interface ChatMessage {
  id: string;
  role: Role;
  content: string;
  timestamp: number;
  attachments?: ImageAttachment[];
}

/** What a caller hands to `addMessage`: the store gives the id and the time. */
export interface NewChatMessage {
  role: Role;
  content: string;
  attachments?: ImageAttachment[];
}

export interface ChatSession {
  id: string;
  title: string;
  messages: ChatMessage[];
  createdAt: number;
  updatedAt: number;
}

export interface TodoItem {
  id: string;
  text: string;
  done: boolean;
  dueAt?: number;
  createdAt: number;
  notifiedAt?: number;
}

export type MemoryKind = "personality" | "relationship" | "goal" | "preference" | "fact" | "habit" | "note";

export interface MemoryItem {
  id: string;
  kind: MemoryKind;
  content: string;
  confidence: number;
  createdAt: number;
  updatedAt: number;
}

/** A memory as the extractor or a caller proposes it, before it gets its id and times. */
export interface MemoryDraft {
  kind: MemoryKind;
  content: string;
  confidence: number;
}

export type ActionSource = "dialog" | "speech";

export interface AgentActionLog {
  id: string;
  toolName: string;
  status: string;
  summary: string;
  source: ActionSource;
  timestamp: number;
}

export type NewAgentActionLog = Omit<AgentActionLog, "id" | "timestamp">;

export type AiProviderId = "anthropic" | "nibbo" | "openai" | "deepseek" | "gemini" | "ollama" | "custom";
export type AiApiMode = "auto" | "chat" | "responses";

export interface AiProfile {
  id: string;
  name: string;
  aiProvider: AiProviderId;
  apiKey: string;
  baseUrl: string;
  model: string;
  favoriteModels: string[];
  aiApiMode: AiApiMode;
}

export interface PetStats {
  level: number;
  exp: number;
  mood: number;
  affection: number;
  lastInteract: number;
}

export interface PetEvent {
  id: string;
  message: string;
  timestamp: number;
}

export type PomodoroPhase = "idle" | "focus" | "break";

export interface PomodoroState {
  phase: PomodoroPhase;
  seconds: number;
  round: number;
  running: boolean;
}

export interface DialogDraft {
  id: string;
  text: string;
  source: string;
  createdAt: number;
}

export type SkillId = "todo" | "pomodoro" | "memory" | "window" | "screenshot" | "desktop" | "webSearch" | "githubRepo";

export type SkillPermission = "none" | "memory" | "network" | "desktop";
export type SkillSource = "manual" | "file" | "github" | "url";
export type Switch = "enabled" | "disabled";

export interface CustomSkill {
  id: string;
  name: string;
  description: string;
  triggers: string[];
  prompt: string;
  permission: SkillPermission;
  status: Switch;
  source: SkillSource;
  sourceUrl?: string;
  createdAt: number;
  updatedAt: number;
}

export interface McpServer {
  id: string;
  name: string;
  command: string;
  args: string;
  status: Switch;
}

export interface CronTask {
  id: string;
  name: string;
  schedule: string;
  prompt: string;
  status: Switch;
}

export type Personality = "cute" | "gentle" | "professional" | "custom";
export type DesktopControlMode = "advice" | "assist" | "confirm" | "full";

export interface AppSettings {
  aiProvider: AiProviderId;
  apiKey: string;
  baseUrl: string;
  model: string;
  favoriteModels: string[];
  aiApiMode: AiApiMode;
  aiProfiles: AiProfile[];
  activeAiProfileId: string;
  temperature: number;
  maxTokens: number;
  streamOutput: boolean;
  personality: Personality;
  customPrompt: string;
  contextTokenBudget: number;
  alwaysOnTop: boolean;
  petSize: number;
  opacity: number;
  themeColor: string;
  enableWeather: boolean;
  enableTodo: boolean;
  enableNotification: boolean;
  enablePetSystem: boolean;
  enablePomodoro: boolean;
  city: string;
  ttsEnabled: boolean;
  webSearch: boolean;
  enabledSkills: SkillId[];
  customSkills: CustomSkill[];
  mcpServers: McpServer[];
  cronTasks: CronTask[];
  onboardingDone: boolean;
  petName: string;
  desktopControlMode: DesktopControlMode;
  /** Older settings counted the history in turns; only the budget rule reads it. */
  memoryTurns?: number;
  /** Keys this program does not know travel along unchanged. */
  [extra: string]: unknown;
}

/** The six settings that mirror the active AI profile. */
export type FlatAiKey = "aiProvider" | "apiKey" | "baseUrl" | "model" | "favoriteModels" | "aiApiMode";

export interface AppState {
  messages: ChatMessage[];
  sessions: ChatSession[];
  activeSessionId: string;
  isLoading: boolean;
  todos: TodoItem[];
  pomodoro: PomodoroState;
  petStats: PetStats;
  petEvent?: PetEvent;
  memories: MemoryItem[];
  agentActionLogs: AgentActionLog[];
  pendingDialogDraft?: DialogDraft;
  settings: AppSettings;
}

export interface AppActions {
  /** With a session id: appended to that session, which need not be the active one. */
  addMessage: (message: NewChatMessage, sessionId?: string) => void;
  newSession: () => void;
  switchSession: (sessionId: string) => void;
  removeSession: (sessionId: string) => void;
  removeMessage: (messageId: string) => void;
  clearMessages: () => void;
  clearAllSessions: () => void;
  setLoading: (loading: boolean) => void;

  addTodo: (text: string, dueAt?: number) => void;
  toggleTodo: (todoId: string) => void;
  removeTodo: (todoId: string) => void;
  markTodoNotified: (todoId: string) => void;
  markTodosNotified: (todoIds: readonly string[]) => void;
  snoozeTodo: (todoId: string, minutes?: number) => void;

  startPomodoro: () => void;
  pausePomodoro: () => void;
  resetPomodoro: () => void;
  tickPomodoro: () => void;
  finishPomodoroPhase: () => PomodoroState;

  gainExp: (points: number) => void;
  setMood: (mood: number) => void;
  interact: () => void;
  pushPetEvent: (message: string) => void;
  resetPetStats: () => void;

  addMemory: (content: string, kind?: MemoryKind, confidence?: number) => void;
  upsertMemories: (items: MemoryDraft[]) => void;
  removeMemory: (memoryId: string) => void;
  clearMemories: () => void;

  addAgentActionLog: (log: NewAgentActionLog) => void;
  clearAgentActionLogs: () => void;
  setPendingDialogDraft: (text: string, source?: string) => void;
  consumePendingDialogDraft: (draftId?: string) => void;

  updateSettings: (partial: Partial<AppSettings>) => void;
  switchAiProfile: (profileId: string) => void;
  addAiProfile: () => void;
  duplicateAiProfile: (profileId: string) => void;
  removeAiProfile: (profileId: string) => void;

  importBackup: (document: unknown) => void;
  factoryReset: () => void;
}

export type AppStore = AppState & AppActions;

/** The stored projection of `AppState`: no pet event, no API keys, never loading. */
export interface PersistedState {
  messages: ChatMessage[];
  sessions: ChatSession[];
  activeSessionId: string;
  isLoading: false;
  todos: TodoItem[];
  pomodoro: PomodoroState;
  petStats: PetStats;
  memories: MemoryItem[];
  agentActionLogs: AgentActionLog[];
  pendingDialogDraft?: DialogDraft;
  settings: AppSettings;
}

export interface PersistedStoreBlob {
  state: PersistedState;
  version: number;
}
