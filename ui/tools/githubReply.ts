// The chat reply for a GitHub look-up: plain text lines, shown as they are.
import type { GithubRepoLookup } from "./githubRepo";

/** 999, 1.3k, 10.0k, 13k: rounded as the exact double value lies, halves away from zero. */
export function formatCount(n: number): string {
  if (n < 1000) return String(n);
  return `${(n / 1000).toFixed(n < 10000 ? 1 : 0)}k`;
}

/** "2024/5/3" in local time; "未知" when there is no usable date. */
export function formatUpdatedDate(text: string): string {
  if (text === "") return "未知";
  const d = new Date(text);
  if (Number.isNaN(d.getTime())) return "未知";
  return `${d.getFullYear()}/${d.getMonth() + 1}/${d.getDate()}`;
}

export function githubRepoReply(lookup: GithubRepoLookup): string {
  const { repo, release, readme, alternatives } = lookup;
  const lines = [`我找到了 GitHub 项目：${repo.fullName}`];
  if (repo.description !== "") lines.push(`简介：${repo.description}`);
  lines.push(
    `地址：${repo.url}`,
    `语言：${repo.language} · ★ ${formatCount(repo.stars)} · Fork ${formatCount(repo.forks)} · Issues ${formatCount(repo.openIssues)}`,
    `License：${repo.license} · 默认分支：${repo.defaultBranch} · 更新：${formatUpdatedDate(repo.updatedAt)}`,
    `Topics：${repo.topics.length > 0 ? repo.topics.join("、") : "无"}`,
    "",
  );
  if (release) lines.push(`最新 Release：${release.name || release.tag}（${release.tag}）`, `   ${release.url}`);
  else lines.push("最新 Release：未找到公开 latest release");
  lines.push("");
  if (readme) {
    const title = readme.title !== "" ? `${readme.title}\n` : "";
    lines.push(`README 摘要：${title}${readme.excerpt}`, `README：${readme.url}`);
  } else {
    lines.push("README：未读取到公开 README");
  }
  if (alternatives.length > 0) {
    lines.push("", "相近结果：");
    alternatives.forEach((alt, i) => {
      lines.push(`${i + 1}. ${alt.fullName} · ★ ${formatCount(alt.stars)}`, `   ${alt.url}`);
      if (alt.description !== "") lines.push(`   ${alt.description}`);
    });
  }
  lines.push("", "目前我只读取了公开元数据、README 和 latest release，没有 clone 仓库，也没有执行任何代码。");
  return lines.join("\n");
}
