import { listCaps } from "../defaults";
import { newId } from "../values";
import type { AppState, NewAgentActionLog } from "../types";
import type { Change } from "./change";

export function addAgentActionLog(s: AppState, log: NewAgentActionLog): Change {
  const entry = {
    id: newId(),
    toolName: log.toolName,
    status: log.status,
    summary: log.summary,
    source: log.source,
    timestamp: Date.now(),
  };
  return { agentActionLogs: [entry, ...s.agentActionLogs].slice(0, listCaps.agentActionLogs) };
}

export function clearAgentActionLogs(): Change {
  return { agentActionLogs: [] };
}

export function setPendingDialogDraft(_s: AppState, text: string, source: string = "speech"): Change {
  return { pendingDialogDraft: { id: newId(), text, source, createdAt: Date.now() } };
}

export function consumePendingDialogDraft(s: AppState, draftId?: string): Change {
  const draft = s.pendingDialogDraft;
  if (!draft || (draftId !== undefined && draftId !== draft.id)) return null;
  return { pendingDialogDraft: undefined };
}
