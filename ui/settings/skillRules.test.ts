import { describe, expect, it } from "vitest";
import type { CustomSkill } from "../state/types";
import { importSkills, isAllowedSkillLink, normaliseImportedSkill, parseTriggers, toRawGithubUrl } from "./skillRules";

const valid = (n: number) => ({ name: `s${n}`, prompt: `p${n}` });
const existing = (n: number): CustomSkill[] =>
  Array.from({ length: n }, (_, i) => ({
    id: `old${i}`, name: `old${i}`, description: "", triggers: [], prompt: "x", permission: "none",
    status: "enabled", source: "manual", createdAt: 1, updatedAt: 1,
  }));

describe("skill rules", () => {
  it.each([
    ["a, a，b、c", ["a", "b", "c"]],
    ["a,a,b,c,d,e,f,g,h,i,j,k,l", ["a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"]],
    [" x \n\n y ", ["x", "y"]],
  ])("parseTriggers %j", (text, triggers) => {
    expect(parseTriggers(text)).toEqual(triggers);
  });

  it.each<[unknown, Partial<CustomSkill> | null]>([
    [{ name: "n", instructions: "do" }, { name: "n", prompt: "do" }],
    [{ name: "n", prompt: "  ", instructions: "do" }, null],
    [{ name: "n", prompt: "p", keywords: [" a ", "a", "b "] }, { triggers: ["a", "b"] }],
    [{ name: "n", prompt: "p", triggers: "a", keywords: ["k"] }, { triggers: ["k"] }],
    [{ name: "n", prompt: "p", triggers: [], keywords: ["k"] }, { triggers: [] }],
    [{ name: "n", prompt: "p", permission: "root", status: "off" }, { permission: "none", status: "enabled" }],
    [{ name: "n", prompt: "p", permission: "network", status: "disabled" }, { permission: "network", status: "disabled" }],
    [{ name: "名".repeat(50), description: "d".repeat(200), prompt: "p".repeat(5000) }, { name: "名".repeat(40), description: "d".repeat(160), prompt: "p".repeat(4000) }],
    [{ name: " ", prompt: "p" }, null],
    ["text", null],
  ])("normaliseImportedSkill %j", (entry, expected) => {
    const skill = normaliseImportedSkill(entry, "file", 5);
    if (expected === null) expect(skill).toBeNull();
    else expect(skill).toMatchObject({ ...expected, source: "file", createdAt: 5, updatedAt: 5 });
  });

  it.each([
    ["https://GitHub.com/o/r/blob/main/skills/x.json", "https://raw.githubusercontent.com/o/r/main/skills/x.json"],
    ["https://github.com/o/r/raw/main/x.json", "https://github.com/o/r/raw/main/x.json"],
  ])("toRawGithubUrl %s", (link, raw) => {
    expect(toRawGithubUrl(link)).toBe(raw);
  });

  it.each([
    ["https://github.com/o/r", true],
    ["https://RAW.githubusercontent.com/o/r/x.json", true],
    ["https://gist.githubusercontent.com/u/1/raw/x.json", true],
    ["https://GIST.GITHUB.COM/u/1", true],
    ["http://raw.githubusercontent.com/x", false],
    ["https://github.com.evil.example/x", false],
    ["https://github.com@evil.example/x", false],
    ["https://example.com/x", false],
    ["https://github.com:8443/x", false],
  ])("link %s allowed: %s", (link, allowed) => {
    expect(isAllowedSkillLink(link)).toBe(allowed);
  });

  it("imports every valid entry first, keeps 60, and counts all of them", () => {
    const result = importSkills(Array.from({ length: 70 }, (_, i) => valid(i)), existing(5), "file");
    expect(result.message).toBe("已导入 70 个技能。");
    expect(result.skills).toHaveLength(60);
    expect(result.skills!.every((s) => s.source === "file")).toBe(true);
    expect(importSkills({ name: "x" }, existing(1), "file")).toEqual({ message: "没有识别到有效技能。需要 name 和 prompt 字段。" });
    expect(importSkills(valid(1), existing(1), "url", "https://gist.github.com/u/1").skills![0].sourceUrl).toBe("https://gist.github.com/u/1");
  });

  it("an empty entry fails the whole import", () => {
    expect(() => importSkills([null, valid(1)], [], "file")).toThrow("技能条目为空");
  });
});
