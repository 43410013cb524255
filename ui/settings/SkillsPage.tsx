// "Skill": the eight built-in skills, and custom prompt-only skills written here or imported
// from a file or a public GitHub/Gist link.
import { type KeyboardEvent, useRef, useState } from "react";
import { askToConfirm } from "../app/bridge";
import { SelectMenu } from "../dialog/SelectMenu";
import { useAppStore } from "../state/store";
import { newId } from "../state/values";
import type { CustomSkill, SkillId, SkillPermission } from "../state/types";
import { errorMessage } from "../dialog/attachments";
import { Badge, PageHeader, SectionCard, ToggleSwitch } from "./kit";
import { fieldStyle, plainButtonStyle } from "./kitStyles";
import { parseImportedJson } from "./importedJson";
import { fetchSkillList } from "./skillLink";
import {
  builtInSkills,
  importSkills,
  isAllowedSkillLink,
  linkRefused,
  maxCustomSkills,
  maxSkillListBytes,
  parseTriggers,
  skillPermissionLabels,
  skillSourceLabels,
} from "./skillRules";
import { colorWithAlpha } from "../app/colorAlpha";

interface SkillDraft {
  name: string;
  description: string;
  triggers: string;
  prompt: string;
  permission: SkillPermission;
}

const emptySkillDraft: SkillDraft = { name: "", description: "", triggers: "", prompt: "", permission: "none" };
const tooMany = `最多保存 ${maxCustomSkills} 个自定义技能。`;
const permissionLabel = new Map(skillPermissionLabels);

function BuiltInCard({ skill, on, toggle }: { skill: (typeof builtInSkills)[number]; on: boolean; toggle(): void }) {
  const onKey = (e: KeyboardEvent) => {
    if (e.key === "Enter" || e.key === " ") {
      e.preventDefault();
      toggle();
    }
  };
  return (
    <div
      role="button"
      tabIndex={0}
      aria-pressed={on}
      aria-label={skill.label}
      onClick={toggle}
      onKeyDown={onKey}
      style={{
        position: "relative",
        padding: 12,
        borderRadius: 12,
        cursor: "pointer",
        border: on ? `0.5px solid ${colorWithAlpha(skill.tone, "44")}` : "0.5px solid rgba(0,0,0,0.08)",
        background: on ? colorWithAlpha(skill.tone, "0f") : "#fbfbfc",
      }}
    >
      <div style={{ display: "flex", alignItems: "flex-start", justifyContent: "space-between" }}>
        <span
          aria-hidden
          style={{
            display: "inline-flex",
            alignItems: "center",
            justifyContent: "center",
            width: 28,
            height: 28,
            borderRadius: 8,
            fontSize: 13,
            fontWeight: 700,
            color: on ? "#fff" : "#9a9aa5",
            background: on ? skill.tone : "#f0f0f2",
          }}
        >
          {skill.icon}
        </span>
        <span onClick={(e) => e.stopPropagation()}>
          <ToggleSwitch on={on} label={skill.label} onChange={toggle} />
        </span>
      </div>
      <div style={{ fontSize: 13, fontWeight: 700, color: "#1a1a2e", marginTop: 8 }}>{skill.label}</div>
      <div style={{ fontSize: 11, color: "#888", marginTop: 3, lineHeight: 1.5 }}>{skill.desc}</div>
    </div>
  );
}

export function SkillsPage() {
  const settings = useAppStore((s) => s.settings);
  const updateSettings = useAppStore((s) => s.updateSettings);
  const [draft, setDraft] = useState<SkillDraft>(emptySkillDraft);
  const [editingId, setEditingId] = useState<string | null>(null);
  const [message, setMessage] = useState("");
  const [link, setLink] = useState("");
  const fileInput = useRef<HTMLInputElement>(null);
  const accent = settings.themeColor;
  const skills = settings.customSkills;
  const current = () => useAppStore.getState().settings.customSkills;

  const enabledCount =
    builtInSkills.filter((s) => settings.enabledSkills.includes(s.id)).length +
    skills.filter((s) => s.status === "enabled").length;

  const toggleBuiltIn = (id: SkillId) => {
    const enabled = useAppStore.getState().settings.enabledSkills;
    updateSettings({ enabledSkills: enabled.includes(id) ? enabled.filter((s) => s !== id) : [...enabled, id] });
  };

  const endEditing = () => {
    setDraft(emptySkillDraft);
    setEditingId(null);
  };

  const save = () => {
    const name = draft.name.trim();
    const prompt = draft.prompt.trim();
    if (name === "" || prompt === "") {
      setMessage("请至少填写技能名称和执行 Prompt。");
      return;
    }
    const now = Date.now();
    const triggers = parseTriggers(draft.triggers);
    const description = draft.description.trim();
    if (editingId) {
      updateSettings({
        customSkills: current().map((s) =>
          s.id === editingId ? { ...s, name, description, triggers, prompt, permission: draft.permission, updatedAt: now } : s,
        ),
      });
      setMessage(`已更新技能：${name}`);
    } else {
      if (current().length >= maxCustomSkills) {
        setMessage(tooMany);
        return;
      }
      const skill: CustomSkill = {
        id: newId(),
        name,
        description,
        triggers,
        prompt,
        permission: draft.permission,
        status: "enabled",
        source: "manual",
        createdAt: now,
        updatedAt: now,
      };
      updateSettings({ customSkills: [skill, ...current()] });
      setMessage(`已新增技能：${name}`);
    }
    endEditing();
  };

  const copy = (skill: CustomSkill) => {
    if (current().length >= maxCustomSkills) {
      setMessage(tooMany);
      return;
    }
    const now = Date.now();
    const { sourceUrl: _dropped, ...rest } = skill;
    updateSettings({
      customSkills: [{ ...rest, id: newId(), name: `${skill.name} 副本`, source: "manual", createdAt: now, updatedAt: now }, ...current()],
    });
  };

  const remove = async (skill: CustomSkill) => {
    if (!(await askToConfirm(`删除自定义技能「${skill.name}」？`))) return;
    updateSettings({ customSkills: current().filter((s) => s.id !== skill.id) });
    if (editingId === skill.id) endEditing();
  };

  const runImport = (data: unknown, source: "file" | "github" | "url", sourceUrl?: string) => {
    const result = importSkills(data, current(), source, sourceUrl);
    if (result.skills) updateSettings({ customSkills: result.skills });
    setMessage(result.message);
  };

  const importFromFile = async (input: HTMLInputElement) => {
    const file = input.files?.[0];
    input.value = "";
    if (!file) return;
    if (file.size > maxSkillListBytes) {
      setMessage("导入失败：技能清单超过 1MB");
      return;
    }
    try {
      runImport(parseImportedJson(await file.text(), "技能清单"), "file");
    } catch (error) {
      setMessage(`导入失败：${errorMessage(error)}`);
    }
  };

  const importFromLink = async () => {
    const typed = link.trim();
    if (typed === "") return;
    if (!isAllowedSkillLink(typed)) {
      setMessage(linkRefused);
      return;
    }
    setMessage("正在读取技能清单...");
    try {
      const body = await fetchSkillList(typed);
      runImport(parseImportedJson(body, "技能清单"), typed.includes("github") ? "github" : "url", typed);
      setLink("");
    } catch (error) {
      setMessage(`导入失败：${errorMessage(error)}`);
    }
  };

  const field = { ...fieldStyle, width: "100%", boxSizing: "border-box" as const };

  return (
    <>
      <PageHeader
        title="Skill"
        desc="管理内置能力和安全的自定义技能。导入技能会先作为 Prompt 工作流接入，不会直接执行外部代码。"
        badge={<Badge text={`${enabledCount}/${8 + skills.length} 已启用`} color={accent} />}
      />

      <SectionCard title="内置 Skill" desc="这些能力已经接入主对话和轻量对话，关闭后对应意图会回到普通 AI 对话。">
        <div style={{ display: "grid", gridTemplateColumns: "1fr 1fr", gap: 10, padding: 14 }}>
          {builtInSkills.map((s) => (
            <BuiltInCard key={s.id} skill={s} on={settings.enabledSkills.includes(s.id)} toggle={() => toggleBuiltIn(s.id)} />
          ))}
        </div>
      </SectionCard>

      <SectionCard
        title={editingId ? `编辑技能：${skills.find((s) => s.id === editingId)?.name ?? draft.name}` : "自定义 Skill"}
        desc="适合添加 Prompt 工作流、触发词和权限声明。"
      >
        <div style={{ display: "flex", flexDirection: "column", gap: 8, padding: 14 }}>
          <div style={{ display: "flex", gap: 8 }}>
            <input
              aria-label="技能名称"
              placeholder="技能名称，例如：代码审查助手"
              value={draft.name}
              onChange={(e) => setDraft({ ...draft, name: e.target.value })}
              style={field}
            />
            <SelectMenu
              value={draft.permission}
              width={150}
              title="权限"
              onChange={(e) => setDraft({ ...draft, permission: e.target.value as SkillPermission })}
            >
              {skillPermissionLabels.map(([id, label]) => (
                <option key={id} value={id}>
                  {label}
                </option>
              ))}
            </SelectMenu>
          </div>
          <input
            aria-label="技能说明"
            placeholder="一句话说明这个技能做什么"
            value={draft.description}
            onChange={(e) => setDraft({ ...draft, description: e.target.value })}
            style={field}
          />
          <input
            aria-label="触发词"
            placeholder="触发词，用逗号分隔，例如：审查代码, review, 看看风险"
            value={draft.triggers}
            onChange={(e) => setDraft({ ...draft, triggers: e.target.value })}
            style={field}
          />
          <textarea
            aria-label="技能 Prompt"
            rows={5}
            placeholder="技能执行 Prompt。描述Nibbo应该如何处理用户请求、输出格式、注意事项。"
            value={draft.prompt}
            onChange={(e) => setDraft({ ...draft, prompt: e.target.value })}
            style={{ ...field, resize: "vertical", lineHeight: 1.6 }}
          />
          <div style={{ display: "flex", alignItems: "center", justifyContent: "space-between", gap: 10 }}>
            <span data-testid="skill-message" style={{ fontSize: 11, color: "#999", lineHeight: 1.6 }}>
              {message || "当前版本先支持提示词型技能；需要真实工具执行时建议走 MCP。"}
            </span>
            <span style={{ display: "flex", gap: 8, flexShrink: 0 }}>
              {editingId && (
                <button type="button" style={plainButtonStyle} onClick={endEditing}>
                  取消
                </button>
              )}
              <button
                type="button"
                style={{ ...plainButtonStyle, background: accent, border: `0.5px solid ${accent}`, color: "#fff", fontWeight: 700 }}
                onClick={save}
              >
                {editingId ? "保存修改" : "新增 Skill"}
              </button>
            </span>
          </div>
        </div>
      </SectionCard>

      <SectionCard title="导入 Skill" desc="支持导入 nibbo-skill.json，或从 GitHub/Gist 公开 JSON 链接读取。">
        <div style={{ display: "flex", flexDirection: "column", gap: 8, padding: 14 }}>
          <div style={{ display: "flex", gap: 8 }}>
            <input
              aria-label="技能链接"
              placeholder="GitHub raw / Gist JSON 链接"
              value={link}
              onChange={(e) => setLink(e.target.value)}
              style={field}
            />
            <button type="button" style={{ ...plainButtonStyle, whiteSpace: "nowrap" }} onClick={() => void importFromLink()}>
              从链接导入
            </button>
            <button type="button" style={{ ...plainButtonStyle, whiteSpace: "nowrap" }} onClick={() => fileInput.current?.click()}>
              从文件导入
            </button>
            <input
              ref={fileInput}
              type="file"
              accept="application/json,.json"
              aria-label="选择技能文件"
              style={{ display: "none" }}
              onChange={(e) => void importFromFile(e.currentTarget)}
            />
          </div>
          <p style={{ fontSize: 11, color: "#999", lineHeight: 1.6 }}>
            JSON 字段：name、description、triggers、prompt、permission。GitHub 仓库页面链接会尝试转换为 raw 链接。
          </p>
        </div>
      </SectionCard>

      <SectionCard title="已安装自定义 Skill" desc="可以启停、编辑、复制或删除。启用后的技能会进入 AI 的系统提示词。">
        {skills.length === 0 ? (
          <p style={{ padding: "14px", fontSize: 12, color: "#999" }}>暂无自定义 Skill。可以先新增一个 Prompt 工作流，或导入 JSON 技能。</p>
        ) : (
          <div style={{ display: "flex", flexDirection: "column", gap: 8, padding: 14 }}>
            {skills.map((s) => (
              <div
                key={s.id}
                data-skill-card=""
                style={{
                  padding: "10px 12px",
                  borderRadius: 10,
                  border: "0.5px solid rgba(0,0,0,0.08)",
                  background: s.status === "enabled" ? colorWithAlpha(accent, "0c") : "#fafafa",
                }}
              >
                <div style={{ display: "flex", alignItems: "center", gap: 6, flexWrap: "wrap" }}>
                  <span style={{ fontSize: 13, fontWeight: 700, color: "#1a1a2e" }}>{s.name}</span>
                  <span style={{ fontSize: 10, fontWeight: 600, color: accent, background: colorWithAlpha(accent, "14"), padding: "1px 7px", borderRadius: 999 }}>
                    {permissionLabel.get(s.permission) ?? s.permission}
                  </span>
                  <span data-source="" style={{ fontSize: 10, fontWeight: 600, color: "#777", background: "#f0f0f2", padding: "1px 7px", borderRadius: 999 }}>
                    {skillSourceLabels[s.source] ?? s.source}
                  </span>
                  <span style={{ marginLeft: "auto" }}>
                    <ToggleSwitch
                      on={s.status === "enabled"}
                      label={`启用 ${s.name}`}
                      onChange={(on) =>
                        updateSettings({
                          customSkills: current().map((x) =>
                            x.id === s.id ? { ...x, status: on ? "enabled" : "disabled", updatedAt: Date.now() } : x,
                          ),
                        })
                      }
                    />
                  </span>
                </div>
                <div style={{ fontSize: 12, color: "#666", marginTop: 4 }}>{s.description || "无说明"}</div>
                <div style={{ fontSize: 11, color: "#999", marginTop: 4 }}>
                  {`触发词：${s.triggers.length > 0 ? s.triggers.join("、") : "自然判断"} · 更新：${new Date(s.updatedAt).toLocaleString("zh-CN")}`}
                </div>
                <div style={{ display: "flex", gap: 6, marginTop: 8 }}>
                  <button
                    type="button"
                    style={plainButtonStyle}
                    onClick={() => {
                      setDraft({ name: s.name, description: s.description, triggers: s.triggers.join("、"), prompt: s.prompt, permission: s.permission });
                      setEditingId(s.id);
                    }}
                  >
                    编辑
                  </button>
                  <button type="button" style={plainButtonStyle} onClick={() => copy(s)}>
                    复制
                  </button>
                  <button type="button" style={{ ...plainButtonStyle, color: "#d94b35" }} onClick={() => remove(s)}>
                    删除
                  </button>
                </div>
              </div>
            ))}
          </div>
        )}
      </SectionCard>
    </>
  );
}
