import { useState } from "react";
import { memoryKindLabels } from "../ai/persona";
import { askToConfirm } from "../app/bridge";
import { SelectMenu } from "../dialog/SelectMenu";
import { useAppStore } from "../state/store";
import type { MemoryKind, Personality } from "../state/types";
import { Badge, PageHeader, SectionCard, SettingRow } from "./kit";
import { fieldStyle, pillButtonStyle, plainButtonStyle } from "./kitStyles";
import { colorWithAlpha } from "../app/colorAlpha";

const personalities: readonly [Personality, string][] = [
  ["cute", "活泼可爱"],
  ["gentle", "温柔知心"],
  ["professional", "专业高效"],
  ["custom", "自定义"],
];

const quickPersonas: readonly { text: string; tag: string; kind: MemoryKind }[] = [
  { text: "说话温柔一点", tag: "稳定语气", kind: "personality" },
  { text: "回复更俏皮一点", tag: "表达风格", kind: "personality" },
  { text: "像长期陪伴的朋友", tag: "关系设定", kind: "relationship" },
  { text: "帮助用户保持专注", tag: "长期目标", kind: "goal" },
];

const kinds = Object.keys(memoryKindLabels) as MemoryKind[];

function dateTimeOf(time: number): string {
  return new Date(time).toLocaleString("zh-CN");
}

/** The persona and the long-term memories: what the assistant knows of the user. */
export function MemoryPersonaPage() {
  const settings = useAppStore((state) => state.settings);
  const memories = useAppStore((state) => state.memories);
  const updateSettings = useAppStore((state) => state.updateSettings);
  const addMemory = useAppStore((state) => state.addMemory);
  const removeMemory = useAppStore((state) => state.removeMemory);
  const clearMemories = useAppStore((state) => state.clearMemories);
  const [text, setText] = useState("");
  const [kind, setKind] = useState<MemoryKind>("note");
  const accent = settings.themeColor;

  const addTyped = () => {
    const content = text.trim();
    if (!content) return;
    addMemory(content, kind, 1);
    setText("");
  };

  return (
    <>
      <PageHeader
        title="记忆与人格"
        desc="管理Nibbo稳定的人格风格、角色 Prompt 和长期记忆。这里决定它怎么认识你、怎么和你相处。记忆只保存在本机。"
        badge={<Badge text={`${memories.length} 条记忆`} color={accent} />}
      />
      <SectionCard title="人格设定" desc="这些设定会进入系统提示词，影响主对话和Pebblo轻量回复。">
        <SettingRow label="人格风格" desc="影响Pebblo说话方式">
          <SelectMenu
            value={settings.personality}
            width={130}
            title="人格风格"
            onChange={(e) => updateSettings({ personality: e.target.value as Personality })}
          >
            {personalities.map(([id, label]) => (
              <option key={id} value={id}>
                {label}
              </option>
            ))}
          </SelectMenu>
        </SettingRow>
        {settings.personality === "custom" ? (
          <div style={{ padding: "11px 14px" }}>
            <div style={{ fontSize: 13, fontWeight: 500, color: "#1a1a2e" }}>自定义 Prompt</div>
            <div style={{ fontSize: 11, color: "#aaa", marginTop: 2 }}>System Prompt 角色设定</div>
            <textarea
              aria-label="自定义 Prompt"
              rows={3}
              placeholder="你是..."
              value={settings.customPrompt}
              onChange={(e) => updateSettings({ customPrompt: e.target.value })}
              style={{ ...fieldStyle, display: "block", width: "100%", marginTop: 8, resize: "vertical", lineHeight: 1.6 }}
            />
          </div>
        ) : (
          <SettingRow label="自定义 Prompt" desc="选择自定义人格后可编辑完整角色设定" last>
            <span style={{ fontSize: 12, color: "#aaa" }}>未启用</span>
          </SettingRow>
        )}
      </SectionCard>

      <SectionCard title="记忆概览" desc="自动保留最近和置信度较高的内容。">
        <SettingRow label="记忆数量" desc="自动保留最近和置信度较高的内容">
          <span style={{ fontSize: 13, fontWeight: 600 }}>{memories.length} 条</span>
        </SettingRow>
        <div style={{ padding: "11px 14px" }}>
          <div style={{ fontSize: 13, fontWeight: 500, color: "#1a1a2e", marginBottom: 8 }}>记忆分布</div>
          <div data-testid="memory-kinds" style={{ display: "flex", flexWrap: "wrap", gap: 6 }}>
            {kinds.map((k) => {
              const count = memories.filter((m) => m.kind === k).length;
              return (
                <span
                  key={k}
                  data-chip=""
                  style={{
                    fontSize: 11,
                    fontWeight: 600,
                    padding: "3px 9px",
                    borderRadius: 999,
                    whiteSpace: "nowrap",
                    color: count > 0 ? accent : "#999",
                    background: count > 0 ? colorWithAlpha(accent, "14") : "#f2f2f4",
                  }}
                >
                  {memoryKindLabels[k]} {count}
                </span>
              );
            })}
          </div>
        </div>
      </SectionCard>

      <SectionCard title="快捷人设" desc="给Pebblo补充稳定性格、关系设定和长期目标。">
        <div style={{ display: "grid", gridTemplateColumns: "1fr 1fr", gap: 8, padding: 14 }}>
          {quickPersonas.map((q) => (
            <button
              key={q.text}
              type="button"
              onClick={() => addMemory(q.text, q.kind, 1)}
              style={{
                display: "flex",
                alignItems: "center",
                justifyContent: "space-between",
                gap: 8,
                padding: "9px 11px",
                borderRadius: 10,
                border: "0.5px solid rgba(0,0,0,0.1)",
                background: "#fafafa",
                fontSize: 12,
                color: "#1a1a2e",
                textAlign: "left",
                cursor: "pointer",
              }}
            >
              <span>{q.text}</span>
              <span style={{ fontSize: 10, color: accent, whiteSpace: "nowrap" }}>{q.tag}</span>
            </button>
          ))}
        </div>
      </SectionCard>

      <SectionCard title="手动添加" desc="适合添加称呼、性格、人设关系、习惯、长期目标。">
        <div style={{ padding: "11px 14px" }}>
          <div style={{ fontSize: 13, fontWeight: 500, color: "#1a1a2e" }}>手动添加</div>
          <div style={{ fontSize: 11, color: "#aaa", marginTop: 2 }}>适合添加称呼、性格、人设关系、习惯、长期目标</div>
          <div style={{ display: "flex", gap: 8, marginTop: 8, alignItems: "center" }}>
            <SelectMenu value={kind} width={84} title="记忆类型" onChange={(e) => setKind(e.target.value as MemoryKind)}>
              {kinds.map((k) => (
                <option key={k} value={k}>
                  {memoryKindLabels[k]}
                </option>
              ))}
            </SelectMenu>
            <input
              aria-label="记忆内容"
              placeholder="例如：用户喜欢简洁直接的回答"
              value={text}
              onChange={(e) => setText(e.target.value)}
              style={{ ...fieldStyle, flex: 1, minWidth: 0, height: 32 }}
            />
            <button type="button" onClick={addTyped} style={{ ...pillButtonStyle(true), height: 32 }}>
              添加
            </button>
          </div>
        </div>
      </SectionCard>

      <SectionCard title="记忆列表" desc="可以删除不准确或过时的记忆。">
        {memories.length === 0 ? (
          <p style={{ padding: 14, fontSize: 12, color: "#999" }}>还没有长期记忆。多聊几轮后，这里会出现可复用的信息。</p>
        ) : (
          memories.map((m, i) => (
            <div
              key={m.id}
              data-memory=""
              style={{
                display: "flex",
                alignItems: "center",
                gap: 12,
                padding: "10px 14px",
                borderTop: i === 0 ? "none" : "0.5px solid rgba(0,0,0,0.05)",
              }}
            >
              <div style={{ flexShrink: 0, width: 196 }}>
                <div style={{ fontSize: 13, fontWeight: 500, color: "#1a1a2e" }}>{memoryKindLabels[m.kind] ?? m.kind}</div>
                <div style={{ fontSize: 11, color: "#aaa", marginTop: 2, whiteSpace: "nowrap" }}>
                  {dateTimeOf(m.updatedAt)} · 置信度 {Math.round(m.confidence * 100)}%
                </div>
              </div>
              <div style={{ flex: 1, minWidth: 0, fontSize: 12, color: "#444", lineHeight: 1.5, overflowWrap: "anywhere" }}>
                {m.content}
              </div>
              <button type="button" onClick={() => removeMemory(m.id)} style={{ ...plainButtonStyle, flexShrink: 0 }}>
                删除
              </button>
            </div>
          ))
        )}
      </SectionCard>
      {memories.length > 0 && (
        <div style={{ display: "flex", justifyContent: "flex-end" }}>
          <button
            type="button"
            onClick={async () => {
              if (await askToConfirm("确认清空所有长期记忆？")) clearMemories();
            }}
            style={{ ...plainButtonStyle, color: "#d94b35" }}
          >
            清空记忆
          </button>
        </div>
      )}
    </>
  );
}
