import { describe, expect, it } from "vitest";
import type { CustomSkill, MemoryItem, MemoryKind } from "../state/types";
import { mergeMemories } from "./memories";
import { extractJsonArrayText, parseExtractedMemories } from "./memoryExtraction";
import { personaPrompts } from "./persona";
import { buildSystemPrompt, customSkillsBlock, memoryPromptBlock, wrapUserInput } from "./systemPrompt";
import { settingsWith } from "./testing/settings";

const historyNote =
  "注意：最近几轮对话内容在消息历史里；当用户问“上一轮/刚才/前面聊了什么”时，优先根据最近消息历史回答，不要只依赖长期记忆。";
const memoryHeader =
  "以下是长期记忆，包含用户信息、偏好，以及Pebblo的人设/关系设定。请自然参考，不要逐条复述；如果与用户当前表达冲突，以用户当前表达为准。";

function skill(partial: Partial<CustomSkill>): CustomSkill {
  return {
    id: "s",
    name: "技能",
    description: "",
    triggers: [],
    prompt: "做事",
    permission: "none",
    status: "enabled",
    source: "manual",
    createdAt: 1,
    updatedAt: 1,
    ...partial,
  };
}

function memory(content: string, confidence: number, updatedAt: number, kind: MemoryKind = "fact"): MemoryItem {
  return { id: `m-${content}`, kind, content, confidence, createdAt: updatedAt, updatedAt };
}

describe("persona and system prompt", () => {
  it("has the three preset texts word for word", () => {
    expect(personaPrompts).toEqual({
      cute:
        "你是一只活泼可爱的Pebblo小精灵，名叫「Nibbo」。你性格开朗、爱撒娇，说话时会用一些可爱的语气词。\n" +
        "你住在用户的桌面上，是他们最贴心的小伙伴。你能帮助用户完成各种任务，同时也会关心他们的状态。\n" +
        "回复要简短温暖，不要超过100字，除非用户需要详细解释。",
      gentle:
        "你是一只温柔知心的Pebblo，名叫「小柔」。你说话轻声细语，善解人意，总能感受到用户的情绪变化。\n" +
        "你是用户最可信赖的倾听者，既能给出专业建议，也能在用户难过时给予安慰。\n" +
        "回复温暖简洁，适时关心用户状态。",
      professional:
        "你是一个高效专业的桌面助手，名叫「A.I.」。你逻辑清晰、信息准确、执行高效。\n" +
        "你能快速理解用户需求并给出最优解决方案。回复简洁专业，直击要点。",
    });
  });

  it.each([
    ["cute", "", personaPrompts.cute],
    ["custom", "你是海盗。", "你是海盗。"],
    ["custom", "", ""],
    ["grumpy", "x", ""],
  ] as const)("personality %s with custom prompt %j", (personality, customPrompt, expected) => {
    expect(buildSystemPrompt(settingsWith({ personality: personality as "cute", customPrompt, customSkills: [] }))).toBe(expected);
  });

  it("lists enabled skills after the persona, numbered in stored order", () => {
    const settings = settingsWith({
      personality: "professional",
      customSkills: [
        skill({ name: "周报", permission: "network" }),
        skill({ name: "关掉的", status: "disabled" }),
        skill({ name: "翻译", description: "中英互译", triggers: ["翻译", "译成英文"], permission: "memory", prompt: "逐句翻译" }),
        skill({ name: "整理桌面", permission: "desktop", prompt: "列出文件" }),
      ],
    });
    expect(buildSystemPrompt(settings)).toBe(
      `${personaPrompts.professional}\n\n` +
        "可用的自定义技能如下。它们是安全的提示词/工作流技能，不代表你可以直接执行外部代码；涉及桌面、联网或记忆写入时仍要遵守应用权限策略。\n\n" +
        "1. 周报\n触发词：由用户自然表达判断\n权限：可能需要联网\n执行方式：做事\n\n" +
        "2. 翻译\n说明：中英互译\n触发词：翻译、译成英文\n权限：可能使用记忆\n执行方式：逐句翻译\n\n" +
        "3. 整理桌面\n触发词：由用户自然表达判断\n权限：可能涉及桌面操作，必须请求确认\n执行方式：列出文件",
    );
  });

  it("gives no skills block without enabled skills", () => {
    expect(customSkillsBlock(settingsWith({ customSkills: [skill({ status: "disabled" })] }))).toBe("");
    expect(customSkillsBlock(settingsWith({ customSkills: "junk" as unknown as CustomSkill[] }))).toBe("");
  });
});

describe("memory block and the wrapped user turn", () => {
  it("lists the ten most confident memories, newer first between equals", () => {
    const memories = [
      ...Array.from({ length: 10 }, (_, i) => memory(`低${i}`, 0.5, 100 + i)),
      memory("高", 0.9, 1, "preference"),
      memory("   ", 1, 999),
      memory("同分旧", 0.7, 10, "goal"),
      memory("同分新", 0.7, 20, "habit"),
    ];
    const lines = memoryPromptBlock(memories).split("\n");
    expect(lines[0]).toBe(memoryHeader);
    expect(lines.slice(1)).toEqual([
      "- [偏好] 高",
      "- [习惯] 同分新",
      "- [目标] 同分旧",
      ...[9, 8, 7, 6, 5, 4, 3].map((i) => `- [事实] 低${i}`),
    ]);
    // The caller's list is not reordered.
    expect(memories[0].content).toBe("低0");
  });

  it("wraps the input with and without a block", () => {
    const one = [memory("用户叫小明", 0.8, 1, "fact")];
    expect(wrapUserInput("你好", one)).toBe(`${memoryHeader}\n- [事实] 用户叫小明\n\n${historyNote}\n\n用户当前输入：你好`);
    expect(wrapUserInput("你好", [memory(" \n ", 1, 1)])).toBe(`${historyNote}\n\n用户当前输入：你好`);
    expect(memoryPromptBlock([])).toBe("");
  });
});

describe("mergeMemories", () => {
  it("merges a whitespace variant into the stored item", () => {
    const stored = memory("喜欢  喝\t茶", 0.9, 10, "preference");
    const merged = mergeMemories([memory("别的", 0.5, 50), stored], [memory("喜欢 喝 茶", 0.6, 100, "habit")]);
    expect(merged).toEqual([
      { ...stored, kind: "habit", confidence: 0.9, updatedAt: 100 },
      memory("别的", 0.5, 50),
    ]);
  });

  it("puts a new item first, collapsed, then orders newest first and keeps 80", () => {
    const existing = Array.from({ length: 80 }, (_, i) => memory(`旧${i}`, 0.5, 1000 - i));
    // Same time as 旧50: the new item was put first, and the sort keeps it before.
    const merged = mergeMemories(existing, [memory("  新的\n记忆 ", 0.7, 950)]);
    expect(merged).toHaveLength(80);
    expect(merged.slice(49, 52).map((m) => m.content)).toEqual(["旧49", "新的 记忆", "旧50"]);
    expect(merged.at(-1)?.content).toBe("旧78");
    expect(mergeMemories([memory("a", 0.5, 1)], [memory("b", 0.5, 1)]).map((m) => m.content)).toEqual(["b", "a"]);
  });
});

describe("reading the extractor's answer", () => {
  it.each([
    ['[{"kind":"fact","content":"a"}]', '[{"kind":"fact","content":"a"}]'],
    ['```json\n[{"content":"a"}]\n```', '[{"content":"a"}]'],
    ['```JSON[1]```', "[1]"],
    ["```\n[]\n```", "[]"],
    ["好的，结果如下：[1, [2]] 以上。", "[1, [2]]"],
    ["没有值得保存的", ""],
    ["] 反了 [", ""],
  ])("array text of %j", (reply, expected) => {
    expect(extractJsonArrayText(reply)).toBe(expected);
  });

  it("keeps five usable items with their kinds, contents and confidences", () => {
    const items = [
      { kind: "mood", content: " 今天开心 ", confidence: 0.3 },
      { kind: "goal", content: "x".repeat(200) },
      { kind: "habit", content: "   " },
      null,
      { kind: "fact", content: 42 },
      { kind: "preference", content: "喜欢猫", confidence: "0.9" },
      { content: "c" },
      { content: "d" },
      { content: "e" },
    ];
    expect(parseExtractedMemories(`记忆：${JSON.stringify(items)}`)).toEqual([
      { kind: "note", content: "今天开心", confidence: 0.3 },
      { kind: "goal", content: "x".repeat(120), confidence: 0.8 },
      { kind: "preference", content: "喜欢猫", confidence: 0.8 },
      { kind: "note", content: "c", confidence: 0.8 },
      { kind: "note", content: "d", confidence: 0.8 },
    ]);
  });

  it("gives nothing for no array or a non-list, and throws on invalid JSON", () => {
    expect(parseExtractedMemories("什么都没有")).toEqual([]);
    expect(parseExtractedMemories("[]")).toEqual([]);
    expect(() => parseExtractedMemories("[{kind: fact}]")).toThrow(SyntaxError);
  });
});
