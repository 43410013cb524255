import type { ScriptedResponse } from "./scripted.mjs";

export function sseEvents(payloads: unknown[], options?: { eventNames?: string[] }): string[];
export function chatDeltaStream(texts: string[]): ScriptedResponse;
export function chatCompletion(content: unknown, status?: number): ScriptedResponse;
export function responsesDeltaStream(texts: string[]): ScriptedResponse;
export function responsesReply(text: string): ScriptedResponse;
export function failure(status: number, body: unknown): ScriptedResponse;
export function anthropicStream(texts: string[], options?: { toolJson?: string[] }): ScriptedResponse;
export function anthropicMessage(content: unknown[]): ScriptedResponse;
export function geminiStream(texts: string[], options?: { unterminatedTail?: string; finished?: boolean }): ScriptedResponse;
export function geminiReply(texts: string[]): ScriptedResponse;
