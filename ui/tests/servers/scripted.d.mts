export interface ScriptedResponse {
  status?: number;
  headers?: Record<string, string>;
  /** A whole body: a text as it stands, anything else as JSON. */
  body?: unknown;
  /** A streamed body: each part is written on its own, `gapMs` apart (default 15). */
  chunks?: Array<string | Uint8Array | number[]>;
  gapMs?: number;
  /** With `chunks`: leave the body open after the last part. */
  hang?: boolean;
  /** With `chunks`: break the connection after the last part. */
  destroy?: boolean;
  /** Wait this long before answering at all. */
  delayMs?: number;
}

export interface RecordedRequest {
  method: string;
  path: string;
  query: string;
  headers: Record<string, string | string[] | undefined>;
  text: string;
  json: any;
}

export interface ScriptedServer {
  url: string;
  requests: RecordedRequest[];
  preflights: Array<{ path: string; headers: Record<string, string | string[] | undefined> }>;
  enqueue(...scripts: ScriptedResponse[]): void;
  reset(): void;
  close(): Promise<void>;
}

export function startScriptedServer(options?: { fallback?: ScriptedResponse }): Promise<ScriptedServer>;
