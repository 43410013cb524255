// A read-only summary of a public GitHub repository from GitHub's REST API, without a login:
// metadata, the README, the latest release and, after a search, the next few hits.
import { decodeBase64Utf8, markdownTitle, stripMarkdown } from "./markdownText";
import { isRecord, requestJson, textOf } from "./timedRequest";
import { cutText } from "../state/textCut";

const apiHost = "https://api.github.com";
const webHost = "https://github.com";
const githubHeaders = { Accept: "application/vnd.github+json", "X-GitHub-Api-Version": "2022-11-28" };

export interface GithubRepo {
  fullName: string;
  name: string;
  owner: string;
  description: string;
  url: string;
  stars: number;
  forks: number;
  openIssues: number;
  language: string;
  topics: string[];
  license: string;
  defaultBranch: string;
  updatedAt: string;
}

export interface GithubReadme {
  title: string;
  excerpt: string;
  url: string;
}

export interface GithubRelease {
  name: string;
  tag: string;
  url: string;
  publishedAt: string;
}

export type GithubAlternative = Pick<GithubRepo, "fullName" | "description" | "url" | "stars">;

export interface GithubRepoLookup {
  query: string;
  repo: GithubRepo;
  readme?: GithubReadme;
  release?: GithubRelease;
  alternatives: GithubAlternative[];
}

// The ASCII keywords count only as whole words: "report" holds no request for a repository.
const word = (w: string) => `(?<![A-Za-z0-9])${w}(?![A-Za-z0-9])`;
const keywordPattern = new RegExp(`${word("github")}|开源项目|仓库|${word("repo")}|${word("repository")}`, "iu");
const linkPattern = /https?:\/\/github\.com\/[^\s，。！？)）]+/iu;
const slugPattern = /(?:^|[\s：:，,])([A-Za-z0-9_.-]+\/[A-Za-z0-9_.-]+)(?:$|[\s，。！？])/iu;
const restPattern = new RegExp(
  `(?:${word("github")}|${word("GitHub")}|开源项目|仓库|${word("repo")}|${word("repository")})` +
    "(?:上|里|项目|仓库)?(?:的|叫|是|：|:|，|,|\\s)*(.*)$",
  "iu",
);
const leadingFiller = /^(帮我|请你|Nibbo|你帮我|看看|分析一下|搜索一下|搜一下|查一下)/u;
const fillerWords = new RegExp(
  `(这个|项目|仓库|${word("repo")}|${word("repository")}|怎么样|是什么|看看|分析|搜索|查一下)`,
  "giu",
);
const trailingMarks = /[？?。!！]+$/u;

/** The GitHub request in a chat message (a link, a slug or search words), or the empty text. */
export function githubTargetOf(text: string): string {
  const trimmed = text.trim();
  if (trimmed === "") return "";
  const link = linkPattern.exec(trimmed)?.[0];
  if (link) return link;
  if (!keywordPattern.test(trimmed)) return "";
  const slug = slugPattern.exec(trimmed)?.[1];
  if (slug) return slug;
  const rest = restPattern.exec(trimmed)?.[1] ?? trimmed;
  const target = rest.replace(leadingFiller, "").replace(fillerWords, " ").replace(trailingMarks, "").trim();
  return target.length >= 2 ? target : "";
}

export function githubQueryOf(target: string): string {
  const link = linkPattern.exec(target)?.[0];
  return (link ?? target).replace(trailingMarks, "").trim();
}

export function parseRepoSlug(text: string): { owner: string; repo: string } | undefined {
  const found = /github\.com\/([^/\s]+)\/([^/\s#?]+)/iu.exec(text) ?? /^([A-Za-z0-9_.-]+)\/([A-Za-z0-9_.-]+)$/u.exec(text);
  if (!found) return undefined;
  return { owner: found[1], repo: found[2].replace(/\.git$/iu, "") };
}

// Lone surrogates have no UTF-8 form; they go as the replacement character.
function component(text: string): string {
  return encodeURIComponent(text.replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g, "\uFFFD"));
}

const repoPath = (owner: string, repo: string) => `/repos/${component(owner)}/${component(repo)}`;

export async function githubGet(url: string): Promise<unknown> {
  const reply = await requestJson(url, { method: "GET", headers: githubHeaders });
  if (!reply.ok) {
    const message = isRecord(reply.body) ? textOf(reply.body.message) : undefined;
    throw new Error(message || `GitHub API 请求失败：HTTP ${reply.status}`);
  }
  return reply.body;
}

export function fetchGithubRepo(owner: string, repo: string): Promise<unknown> {
  return githubGet(apiHost + repoPath(owner, repo));
}

export async function searchGithubRepos(query: string): Promise<unknown[]> {
  const body = await githubGet(`${apiHost}/search/repositories?q=${component(query)}&sort=stars&order=desc&per_page=4`);
  return isRecord(body) && Array.isArray(body.items) ? body.items : [];
}

export async function fetchGithubReadme(owner: string, repo: string, branch: string): Promise<GithubReadme | undefined> {
  const body = await githubGet(`${apiHost}${repoPath(owner, repo)}/readme`);
  const content = isRecord(body) ? textOf(body.content) : undefined;
  const text = content !== undefined ? decodeBase64Utf8(content) : "";
  if (text.trim() === "") return undefined;
  const page = isRecord(body) ? textOf(body.html_url) : undefined;
  return {
    title: markdownTitle(text),
    excerpt: cutText(stripMarkdown(text), 900),
    url: page || `${webHost}/${owner}/${repo}/blob/${branch}/README.md`,
  };
}

export async function fetchGithubLatestRelease(owner: string, repo: string): Promise<GithubRelease> {
  const body = await githubGet(`${apiHost}${repoPath(owner, repo)}/releases/latest`);
  const field = (key: string) => (isRecord(body) ? textOf(body[key]) : undefined);
  return {
    name: field("name") ?? "",
    tag: field("tag_name") ?? "",
    url: field("html_url") ?? `${webHost}/${owner}/${repo}/releases`,
    publishedAt: field("published_at") ?? "",
  };
}

function count(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

function licenseOf(value: unknown): string {
  if (!isRecord(value)) return "未声明";
  return textOf(value.spdx_id) || textOf(value.name) || "未声明";
}

function repoOf(hit: Record<string, unknown>): GithubRepo {
  const text = (key: string, fallback = "") => textOf(hit[key]) ?? fallback;
  const topics = Array.isArray(hit.topics) ? hit.topics.filter((t): t is string => typeof t === "string") : [];
  return {
    fullName: text("full_name"),
    name: text("name"),
    owner: isRecord(hit.owner) ? (textOf(hit.owner.login) ?? "") : "",
    description: text("description"),
    url: text("html_url"),
    stars: count(hit.stargazers_count),
    forks: count(hit.forks_count),
    openIssues: count(hit.open_issues_count),
    language: text("language", "未知"),
    topics: topics.slice(0, 8),
    license: licenseOf(hit.license),
    defaultBranch: text("default_branch", "main"),
    updatedAt: text("updated_at"),
  };
}

/** Rejects with an error whose message is meant for the user. */
export async function lookupGithubRepo(target: string): Promise<GithubRepoLookup> {
  const query = githubQueryOf(target);
  if (query === "") throw new Error("没有识别到 GitHub 项目名称或仓库地址。");
  const slug = parseRepoSlug(query);
  const hits = (slug ? [await fetchGithubRepo(slug.owner, slug.repo)] : await searchGithubRepos(query)).filter(isRecord);
  if (hits.length === 0) throw new Error(`没有找到匹配的 GitHub 仓库：${query}`);
  const repo = repoOf(hits[0]);
  // Either of these may be missing; neither spoils the rest of the summary.
  const [readme, release] = await Promise.all([
    fetchGithubReadme(repo.owner, repo.name, repo.defaultBranch || "main").catch(() => undefined),
    fetchGithubLatestRelease(repo.owner, repo.name).catch(() => undefined),
  ]);
  const alternatives = hits.slice(1, 4).map((hit) => {
    const { fullName, description, url, stars } = repoOf(hit);
    return { fullName, description, url, stars };
  });
  const lookup: GithubRepoLookup = { query, repo, alternatives };
  if (readme) lookup.readme = readme;
  if (release) lookup.release = release;
  return lookup;
}
