// Web search through the maker's search service, which lives beside the Nibbo assistant
// service: only that server (or a base URL that points at one) has the search endpoint.
import { rawBase } from "../ai/providers";
import { pebbloServerUrl } from "../ai/server";
import type { AppSettings } from "../state/types";
import { isRecord, requestJson, textOf } from "./timedRequest";

export interface WebSearchResult {
  title: string;
  url: string;
  snippet: string;
  source?: string;
}

export interface WebSearchReply {
  /** The query the service reports, else the one sent. */
  query: string;
  results: WebSearchResult[];
}

type SearchSettings = Pick<AppSettings, "aiProvider" | "baseUrl" | "apiKey">;

export const webSearchUnavailableText =
  "联网搜索目前需要使用Nibbo服务器，或把 Base URL 指向已部署搜索接口的Nibbo服务端。";

const maxResults = 5;

function serverHost(): string {
  try {
    return new URL(pebbloServerUrl).host.toLowerCase();
  } catch {
    return "";
  }
}

/** The endpoint for these settings, or the empty text when they lead to no search service. */
export function webSearchEndpoint(settings: SearchSettings): string {
  const baseUrl = typeof settings.baseUrl === "string" ? settings.baseUrl.toLowerCase() : "";
  const host = serverHost();
  const onMakersServer =
    settings.aiProvider === "nibbo" || (host !== "" && baseUrl.includes(host)) || baseUrl.includes("nibbo");
  if (!onMakersServer) return "";
  const base = rawBase(settings);
  if (base === "") return "";
  return base.replace(/\/v\d+(?:\/.*)?$/iu, "") + "/api/web-search";
}

export function normaliseSearchResult(item: unknown): WebSearchResult | undefined {
  if (!isRecord(item)) return undefined;
  const field = (key: string) => textOf(item[key])?.trim() ?? "";
  const result: WebSearchResult = { title: field("title"), url: field("url"), snippet: field("snippet") };
  if (result.title === "" || result.url === "") return undefined;
  const source = textOf(item.source);
  if (source !== undefined) result.source = source.trim();
  return result;
}

function failureText(body: unknown, status: number): string {
  if (isRecord(body)) {
    const nested = isRecord(body.error) ? textOf(body.error.message) : undefined;
    const message = [nested, textOf(body.message)].find((m) => m !== undefined && m !== "");
    if (message) return message;
  }
  return `联网搜索失败：HTTP ${status}`;
}

/** Rejects with an error whose message is meant for the user. */
export async function searchWeb(query: string, settings: SearchSettings): Promise<WebSearchReply> {
  const endpoint = webSearchEndpoint(settings);
  if (endpoint === "") throw new Error(webSearchUnavailableText);
  const headers: Record<string, string> = { "Content-Type": "application/json" };
  const key = typeof settings.apiKey === "string" ? settings.apiKey : "";
  if (key !== "") headers.Authorization = `Bearer ${key}`;
  const reply = await requestJson(endpoint, { method: "POST", headers, body: JSON.stringify({ query }) });
  if (!reply.ok) throw new Error(failureText(reply.body, reply.status));
  const body = isRecord(reply.body) ? reply.body : {};
  const results = Array.isArray(body.results)
    ? body.results.map(normaliseSearchResult).filter((r): r is WebSearchResult => r !== undefined).slice(0, maxResults)
    : [];
  const reported = textOf(body.query)?.trim() ?? "";
  return { query: reported !== "" ? reported : query, results };
}
