// The skills that ask the network: a web search through the maker's service and a GitHub
// repository summary. A message neither recognises makes no request.
import { errorMessage } from "../dialog/attachments";
import { githubRepoReply } from "./githubReply";
import { githubTargetOf, lookupGithubRepo } from "./githubRepo";
import type { ToolContext, ToolResult } from "./toolRouter";
import { searchWeb, webSearchEndpoint } from "./webSearch";

const searchWords = /(联网|搜索|搜一下|查一下|查找|最新|今天|现在|新闻|价格|版本|资料)/u;
const otherSkillWords = /(截图|截屏|屏幕|鼠标|待办|番茄钟|记住|记忆|打开|进入|显示)/u;
const searchRest = /(?:联网搜索|搜索一下|搜一下|搜索|查一下|查找)(?:关于|一下|下)?[：:，, ]*(.+)$/u;

/** The search words of a message, or the empty text when it asks for no search. */
export function webSearchQueryOf(text: string): string {
  if (!searchWords.test(text) || otherSkillWords.test(text)) return "";
  const rest = searchRest.exec(text)?.[1] ?? text;
  const query = rest
    .replace(/^(帮我|请你|Nibbo|你帮我)/u, "")
    .replace(/[？?。!！]+$/u, "")
    .trim();
  return query.length >= 2 ? query : "";
}

export async function runWebSearchTool(text: string, context: ToolContext): Promise<ToolResult> {
  const asked = webSearchQueryOf(text);
  if (asked === "") return { handled: false };
  // Without a search service everyday words such as "现在" would only earn an error reply;
  // the message goes on to the other skills and the AI instead.
  if (webSearchEndpoint(context.settings) === "") return { handled: false };
  const name = "web.search";
  try {
    const { query, results } = await searchWeb(asked, context.settings);
    if (results.length === 0) {
      return { handled: true, name, audit: "无结果", reply: `我联网搜索了「${query}」，但暂时没有找到可用结果。` };
    }
    const lines = [`我联网搜索了「${query}」，先把可参考来源列出来：`];
    results.forEach((result, i) => {
      lines.push(`${i + 1}. ${result.title}`, `   ${result.url}`);
      if (result.snippet !== "") lines.push(`   ${result.snippet}`);
    });
    lines.push("", "如果你要更完整的结论，我可以基于这些来源继续整理。");
    return { handled: true, name, audit: `已搜索：${query}`, reply: lines.join("\n"), exp: 3 };
  } catch (error) {
    return { handled: true, name, audit: "执行失败", reply: `联网搜索暂时不可用：${errorMessage(error)}` };
  }
}

export async function runGithubRepoTool(text: string, _context: ToolContext): Promise<ToolResult> {
  const target = githubTargetOf(text);
  if (target === "") return { handled: false };
  const name = "github.repo";
  try {
    const lookup = await lookupGithubRepo(target);
    return { handled: true, name, audit: `已读取：${lookup.repo.fullName}`, reply: githubRepoReply(lookup), exp: 4 };
  } catch (error) {
    return { handled: true, name, audit: "执行失败", reply: `GitHub 项目检索失败：${errorMessage(error)}` };
  }
}
