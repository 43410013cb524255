export const stoppedText = "请求已停止";

// Every stopped request ends with this one error; the dialog keeps the partial reply when
// it sees the name "AbortError".
export function abortError(): DOMException {
  return new DOMException(stoppedText, "AbortError");
}

export function isAbortError(error: unknown): boolean {
  return typeof error === "object" && error !== null && (error as { name?: unknown }).name === "AbortError";
}

// Status numbers count only as whole numbers: a request id such as "req_4012…" in a 500 body
// is no sign of a bad API key.
const rules: ReadonlyArray<[RegExp, string]> = [
  [/(?<!\d)401(?!\d)|unauthorized|invalid api key|api.?key/i, "API Key 无效或没有权限"],
  [/(?<!\d)403(?!\d)|permission|forbidden/i, "权限不足，请检查 API Key 或模型权限"],
  [/(?<!\d)404(?!\d)|not found|model/i, "模型不存在或 Base URL 不正确"],
  [/(?<!\d)429(?!\d)|rate limit|quota/i, "额度不足或请求过于频繁"],
  [
    /network|failed to fetch|load failed/i,
    "网络连接失败，请检查 Base URL 是否带 /v1、服务是否允许应用内跨域请求，或网络是否可访问",
  ],
];

function detailOf(raw: string): string {
  let parsed: unknown;
  try {
    parsed = JSON.parse(raw);
  } catch {
    return raw;
  }
  if (typeof parsed !== "object" || parsed === null) return raw;
  const record = parsed as { error?: unknown; message?: unknown };
  const nested =
    typeof record.error === "object" && record.error !== null ? (record.error as { message?: unknown }).message : undefined;
  if (typeof nested === "string") return nested;
  if (typeof record.message === "string") return record.message;
  return raw;
}

export function friendlyError(label: string, error: unknown): string {
  if (isAbortError(error)) return stoppedText;
  const raw = error instanceof Error ? error.message : String(error);
  const detail = detailOf(raw);
  for (const [pattern, words] of rules) {
    if (pattern.test(raw)) return `${label} ${words}`;
  }
  // The server's own words may be English; the user is told first whose request failed.
  return detail !== "" ? `${label} 请求失败：${detail}` : `${label} 请求失败`;
}

// A failed call that reports an HTTP status alongside its message.
export class StatusError extends Error {
  readonly status: number | null;

  constructor(message: string, status: number | null) {
    super(message);
    this.name = "StatusError";
    this.status = status;
  }
}
