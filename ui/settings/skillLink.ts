// Reading a skill list from a public GitHub or Gist link: no credentials, no referrer, no
// cache, at most 1 MiB and 15 s, and the answer must still come from one of the four hosts.
import { maxSkillListBytes, skillLinkHosts, toRawGithubUrl } from "./skillRules";

export const linkTimeoutMs = 15_000;

export class SkillLinkError extends Error {}

function isAllowedFinal(address: string): boolean {
  try {
    const url = new URL(address);
    return url.protocol === "https:" && skillLinkHosts.includes(url.hostname.toLowerCase()) && url.port === "";
  } catch {
    return false;
  }
}

async function readCapped(response: Response): Promise<string> {
  const declared = Number(response.headers.get("content-length"));
  if (Number.isFinite(declared) && declared > maxSkillListBytes) throw new SkillLinkError("技能清单超过 1MB");
  const reader = response.body?.getReader();
  if (!reader) return "";
  const parts: Uint8Array[] = [];
  let size = 0;
  for (;;) {
    const step = await reader.read();
    if (step.done) break;
    size += step.value.byteLength;
    if (size > maxSkillListBytes) {
      await reader.cancel().catch(() => {});
      throw new SkillLinkError("技能清单超过 1MB");
    }
    parts.push(step.value);
  }
  const all = new Uint8Array(size);
  let at = 0;
  for (const part of parts) {
    all.set(part, at);
    at += part.byteLength;
  }
  return new TextDecoder().decode(all);
}

/** The body of the (rewritten) link as text; throws with the message that follows "导入失败：". */
export async function fetchSkillList(link: string): Promise<string> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), linkTimeoutMs);
  try {
    const response = await fetch(toRawGithubUrl(link), {
      credentials: "omit",
      referrerPolicy: "no-referrer",
      cache: "no-store",
      signal: controller.signal,
    });
    if (response.redirected && !isAllowedFinal(response.url)) throw new SkillLinkError("链接跳转到了不允许的地址");
    if (response.status < 200 || response.status > 299) throw new SkillLinkError(`HTTP ${response.status}`);
    return await readCapped(response);
  } catch (error) {
    if (controller.signal.aborted) throw new SkillLinkError("请求超时（15 秒）");
    if (error instanceof SkillLinkError) throw error;
    // The engine's own words ("Load failed") go in brackets behind what happened.
    throw new SkillLinkError(`无法读取链接（${error instanceof Error ? error.message : String(error)}）`);
  } finally {
    clearTimeout(timer);
  }
}
