// "AI 模型": the active profile's connection, the parameters every profile shares, the profiles
// themselves, and a connection test. Every change is stored at once.
import { useEffect, useRef, useState } from "react";
import { testConnection } from "../ai/entry";
import { aiProviders, providerOf } from "../ai/providers";
import { askToConfirm } from "../app/bridge";
import { errorMessage, uniqueTrimmed } from "../dialog/attachments";
import { SelectMenu } from "../dialog/SelectMenu";
import { emitStoreUpdated, writeAllKeys } from "../state/keySync";
import { useAppStore } from "../state/store";
import type { AiApiMode, AiProviderId, AppSettings } from "../state/types";
import { apiModeForBase, budgetOf, budgetSizes, endpointDescription, profileSummary } from "./aiModelRules";
import { Badge, PageHeader, SectionCard, SettingRow, ToggleSwitch } from "./kit";
import { credentialHint, fieldStyle, pillButtonStyle, plainButtonStyle } from "./kitStyles";
import { useTypedDraft } from "./useTypedDraft";
import { colorWithAlpha } from "../app/colorAlpha";

type TestStatus = { state: "idle" } | { state: "testing" | "ok" | "error"; message: string };

const chatModeProviders: ReadonlySet<AiProviderId> = new Set(["custom", "deepseek", "ollama"]);
// No model can be empty, so the empty text stands for "type your own".
const customModel = "";
const customBudget = "custom";

function providerChange(settings: AppSettings, id: AiProviderId): Partial<AppSettings> {
  const row = providerOf(id);
  const change: Partial<AppSettings> = {
    aiProvider: row.id,
    baseUrl: row.defaultBaseUrl,
    model: row.defaultModel || settings.model,
    aiApiMode: chatModeProviders.has(row.id) ? "chat" : "auto",
  };
  const active = settings.aiProfiles.find((p) => p.id === settings.activeAiProfileId);
  if (active && active.name.startsWith("AI 配置"))
    change.aiProfiles = settings.aiProfiles.map((p) => (p.id === active.id ? { ...p, name: row.label } : p));
  return change;
}

/** The budget's number field: it keeps what is typed while focused and stores each change. */
function BudgetField({ value, onChange }: { value: number; onChange(n: number): void }) {
  const draft = useTypedDraft(String(value), (typed) => onChange(budgetOf(typed)));
  return <input type="number" aria-label="上下文预算" min={500} max={128000} step={500} {...draft} style={{ ...fieldStyle, width: 92 }} />;
}

export function AiModelPage() {
  const settings = useAppStore((s) => s.settings);
  const updateSettings = useAppStore((s) => s.updateSettings);
  const switchAiProfile = useAppStore((s) => s.switchAiProfile);
  const addAiProfile = useAppStore((s) => s.addAiProfile);
  const duplicateAiProfile = useAppStore((s) => s.duplicateAiProfile);
  const removeAiProfile = useAppStore((s) => s.removeAiProfile);
  const [status, setStatus] = useState<TestStatus>({ state: "idle" });
  const [expanded, setExpanded] = useState(false);
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  const row = providerOf(settings.aiProvider);
  const accent = settings.themeColor;
  const favourites = Array.isArray(settings.favoriteModels) ? settings.favoriteModels : [];
  const choices = uniqueTrimmed([...row.models, ...favourites, settings.model]);
  const model = settings.model;
  const isFavourite = favourites.includes(model.trim()) && model.trim() !== "";
  const profiles = settings.aiProfiles;
  const active = profiles.find((p) => p.id === settings.activeAiProfileId) ?? profiles[0];

  const modelDraft = useTypedDraft(model, (typed) => updateSettings({ model: typed }));
  const baseUrlDraft = useTypedDraft(settings.baseUrl, (typed) =>
    updateSettings({ baseUrl: typed, aiApiMode: apiModeForBase(typed, useAppStore.getState().settings.aiApiMode) }),
  );

  const toggleFavourite = () => {
    const trimmed = model.trim();
    if (trimmed === "") return;
    updateSettings({
      favoriteModels: isFavourite ? favourites.filter((m) => m !== trimmed) : uniqueTrimmed([...favourites, trimmed]),
    });
  };

  const runTest = async () => {
    const shown = useAppStore.getState().settings;
    setStatus({ state: "testing", message: "正在测试连接…" });
    try {
      await writeAllKeys(shown);
      const reply = await testConnection(shown);
      emitStoreUpdated();
      if (live.current) setStatus({ state: "ok", message: `连接正常：${reply}` });
    } catch (error) {
      if (live.current) setStatus({ state: "error", message: errorMessage(error) });
    }
  };

  const testing = status.state === "testing";
  const testColor = status.state === "ok" ? "#1D9E75" : status.state === "error" ? "#e74c3c" : undefined;

  return (
    <>
      <PageHeader
        title="AI 模型"
        desc="配置Nibbo对话使用的模型服务、上下文预算和生成参数。普通用户只需要完成模型服务和测试连接。"
        badge={<Badge text={row.label} color={accent} />}
      />

      <SectionCard
        title="基础连接"
        desc={
          settings.aiProvider === "nibbo"
            ? "使用官方Nibbo服务器时，普通用户无需填写 Base URL。"
            : "使用第三方平台时，请确认 API Key、模型名和接口地址匹配。"
        }
      >
        <SettingRow label="模型服务" desc="选择要使用的平台或兼容接口">
          <SelectMenu
            value={settings.aiProvider}
            width={160}
            title="模型服务"
            onChange={(e) => updateSettings(providerChange(useAppStore.getState().settings, e.target.value as AiProviderId))}
          >
            {aiProviders.map((p) => (
              <option key={p.id} value={p.id}>
                {p.label}
              </option>
            ))}
          </SelectMenu>
        </SettingRow>
        <SettingRow
          label="API Key"
          desc={row.needsApiKey ? `${row.keyPlaceholder} · ${credentialHint}` : `可留空 · ${credentialHint}`}
        >
          <input
            type="password"
            aria-label="API Key"
            placeholder={row.keyPlaceholder}
            value={settings.apiKey}
            onChange={(e) => updateSettings({ apiKey: e.target.value })}
            style={{ ...fieldStyle, width: 190 }}
          />
        </SettingRow>
        <SettingRow label="模型" desc="可保存多个常用模型，并在对话窗口快速切换">
          {choices.length > 0 && (
            <SelectMenu
              value={choices.includes(model) ? model : customModel}
              width={145}
              title="模型"
              onChange={(e) => {
                if (e.target.value !== customModel) updateSettings({ model: e.target.value });
              }}
            >
              {choices.map((m) => (
                <option key={m} value={m}>
                  {m}
                </option>
              ))}
              <option value={customModel}>自定义模型</option>
            </SelectMenu>
          )}
          <input
            aria-label="模型名"
            placeholder="模型名"
            {...modelDraft}
            style={{ ...fieldStyle, width: 120 }}
          />
          <button
            type="button"
            title={isFavourite ? "从常用模型移除" : "添加到常用模型"}
            style={pillButtonStyle(isFavourite)}
            onClick={toggleFavourite}
          >
            {isFavourite ? "已存" : "保存"}
          </button>
        </SettingRow>
        <SettingRow
          label="测试连接"
          desc={
            status.state === "idle" ? (
              "验证当前平台、模型和密钥是否可用"
            ) : (
              <span data-testid="connection-status" style={{ color: status.state === "error" ? "#e74c3c" : undefined }}>
                {status.message}
              </span>
            )
          }
          last
        >
          <button
            type="button"
            disabled={testing}
            onClick={() => void runTest()}
            style={{
              ...plainButtonStyle,
              ...(testColor ? { color: testColor, border: `0.5px solid ${testColor}` } : {}),
              opacity: testing ? 0.65 : 1,
            }}
          >
            {testing ? "测试中…" : "测试"}
          </button>
        </SettingRow>
      </SectionCard>

      <SectionCard title="对话参数" desc="控制上下文裁剪和输出方式。人格风格已经移到记忆与人格页。">
        <SettingRow label="上下文预算" desc="按估算 token 裁剪最近对话；实际上限仍取决于模型服务">
          <SelectMenu
            value={(budgetSizes as readonly number[]).includes(settings.contextTokenBudget) ? String(settings.contextTokenBudget) : customBudget}
            width={104}
            title="上下文预算"
            onChange={(e) => {
              if (e.target.value !== customBudget) updateSettings({ contextTokenBudget: Number(e.target.value) });
            }}
          >
            {budgetSizes.map((n) => (
              <option key={n} value={String(n)}>
                {`${n / 1000}k`}
              </option>
            ))}
            <option value={customBudget}>自定义</option>
          </SelectMenu>
          <BudgetField value={settings.contextTokenBudget} onChange={(n) => updateSettings({ contextTokenBudget: n })} />
          <span style={{ fontSize: 12, color: "#999" }}>tokens</span>
        </SettingRow>
        <SettingRow label="随机性" desc="temperature，越高越发散">
          <input
            type="range"
            aria-label="随机性"
            min={0}
            max={1.5}
            step={0.1}
            value={settings.temperature}
            onChange={(e) => updateSettings({ temperature: Number(e.target.value) })}
            style={{ width: 80, accentColor: accent }}
          />
          <span style={{ fontSize: 12, color: "#555", minWidth: 24 }}>{settings.temperature.toFixed(1)}</span>
        </SettingRow>
        <SettingRow label="流式输出" last>
          <ToggleSwitch on={settings.streamOutput} label="流式输出" onChange={(on) => updateSettings({ streamOutput: on })} />
        </SettingRow>
      </SectionCard>

      <SectionCard
        title="高级配置"
        desc="多配置档案、Base URL 和接口模式。日常使用可以保持折叠。"
        action={
          <button type="button" style={pillButtonStyle(expanded)} onClick={() => setExpanded(!expanded)}>
            {expanded ? "收起" : "展开"}
          </button>
        }
      >
        {!expanded ? (
          <p style={{ padding: "12px 14px", fontSize: 12, color: "#999" }}>
            已隐藏高级项目。需要配置第三方 Base URL、接口模式或多档案时再展开。
          </p>
        ) : (
          <>
            <div style={{ padding: "11px 14px", borderBottom: "0.5px solid rgba(0,0,0,0.05)" }}>
              <div style={{ display: "flex", alignItems: "center", justifyContent: "space-between", gap: 8 }}>
                <div>
                  <div style={{ fontSize: 13, fontWeight: 500 }}>配置档案</div>
                  <div style={{ fontSize: 11, color: "#aaa", marginTop: 2 }}>保存多个平台或模型配置，在对话窗口可快速切换</div>
                </div>
                <span style={{ fontSize: 11, fontWeight: 600, color: accent, background: colorWithAlpha(accent, "14"), padding: "2px 8px", borderRadius: 999 }}>
                  {row.label}
                </span>
              </div>
              <div style={{ display: "flex", alignItems: "center", gap: 6, marginTop: 8, flexWrap: "wrap" }}>
                <SelectMenu value={active?.id ?? ""} width={150} title="配置档案" onChange={(e) => switchAiProfile(e.target.value)}>
                  {profiles.map((p) => (
                    <option key={p.id} value={p.id}>
                      {p.name}
                    </option>
                  ))}
                </SelectMenu>
                <input
                  aria-label="配置名称"
                  placeholder="配置名称"
                  value={active?.name ?? ""}
                  onChange={(e) => {
                    const name = e.target.value;
                    const target = active?.id;
                    updateSettings({ aiProfiles: profiles.map((p) => (p.id === target ? { ...p, name } : p)) });
                  }}
                  style={{ ...fieldStyle, width: 120 }}
                />
                <button type="button" style={plainButtonStyle} onClick={() => addAiProfile()}>
                  新增
                </button>
                <button type="button" style={plainButtonStyle} onClick={() => active && duplicateAiProfile(active.id)}>
                  复制
                </button>
                <button
                  type="button"
                  disabled={profiles.length <= 1}
                  style={{ ...plainButtonStyle, opacity: profiles.length <= 1 ? 0.45 : 1 }}
                  onClick={async () => {
                    if (active && (await askToConfirm("删除当前 AI 配置档案？"))) removeAiProfile(active.id);
                  }}
                >
                  删除
                </button>
              </div>
              <div style={{ marginTop: 8, padding: "7px 9px", borderRadius: 8, background: "#f5f5f7", fontSize: 11, color: "#777", wordBreak: "break-all" }}>
                {profileSummary(settings)}
              </div>
            </div>
            {settings.aiProvider !== "anthropic" && (
              <SettingRow
                label="Base URL"
                desc={settings.aiProvider === "gemini" ? "Gemini API 地址" : endpointDescription(settings)}
                last={settings.aiProvider === "gemini"}
              >
                <input
                  aria-label="Base URL"
                  placeholder={row.defaultBaseUrl || "https://api.example.com/v1"}
                  {...baseUrlDraft}
                  style={{ ...fieldStyle, width: 220 }}
                />
              </SettingRow>
            )}
            {settings.aiProvider !== "anthropic" && settings.aiProvider !== "gemini" && (
              <SettingRow
                label="接口模式"
                desc={
                  settings.aiApiMode === "chat"
                    ? "当前使用 Chat Completions，适合第三方兼容接口"
                    : "自动会根据 Base URL 与模型选择请求方式"
                }
                last
              >
                <SelectMenu
                  value={settings.aiApiMode}
                  width={178}
                  title="接口模式"
                  onChange={(e) => updateSettings({ aiApiMode: e.target.value as AiApiMode })}
                >
                  <option value="auto">自动识别</option>
                  <option value="chat">Chat Completions</option>
                  <option value="responses">Responses</option>
                </SelectMenu>
              </SettingRow>
            )}
          </>
        )}
      </SectionCard>
    </>
  );
}
